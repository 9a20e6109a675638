# Both ways of calling seasonalLeafN from another package give the same bits.
library(leafNclient)
for (lat in c(52.1, -37.8))
    stopifnot(identical(canopyN(-400:800, lat), canopyN_raw(-400:800, lat)))
cat("both ways agree\n")
