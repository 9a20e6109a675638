library(testthat)
library(seasonalLeafN)

test_check("seasonalLeafN")
