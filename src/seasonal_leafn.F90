! seasonal_leafn.F90: the Fortran interface of the standalone library (Fortran 2008). The C
! prototype and its calling contract are in TOPLNseasonal.h beside this file; this module states
! the same prototype for Fortran hosts, and adds one subroutine for arrays indexed from 1.
!
!   use seasonal_leafn
!   integer(c_int32_t) :: day(0:n)      ! element 0 is neither read nor written
!   real(c_double)     :: leafN(0:n)
!   call TOPLNseasonal(maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN)
!
!   integer(c_int32_t) :: days(n)       ! any arrays indexed from 1, of any length
!   real(c_double)     :: values(n)
!   call seasonal_leafn_days(maxLN, minLN, days, daymaxLN, dayinyear, lat, values)
!
! The routine's arrays run from 1 with an element 0 it never touches: an array declared day(n) and
! passed to TOPLNseasonal as it is would give day(2) to element 1 and write one element past the
! end of leafN. Hence the interface declares them from 0, and seasonal_leafn_days takes arrays
! from 1. This module is no part of the shared library, which exports TOPLNseasonal alone: CMake
! compiles it into a static library of its own, libTOPLNseasonal_fortran. (.F90, not .f90: R's
! package build compiles every .f90 file in src/ and links the Fortran runtime into the package's
! library; it leaves .F90 alone. The file needs no preprocessing.)
module seasonal_leafn
  use, intrinsic :: iso_c_binding, only: c_double, c_int, c_int32_t
  use, intrinsic :: iso_fortran_env, only: int64
  implicit none
  private
  public :: TOPLNseasonal, seasonal_leafn_days

  ! The routine's integers are C ints; this module names them c_int32_t, as R's integers are.
  ! The two are one kind on every target the library is built for: compiling stops otherwise.
  integer, parameter :: int_is_32_bits = 1 / merge(1, 0, c_int == c_int32_t)

  interface
    ! Fills leafN(1:n) with the seasonal leaf nitrogen of day(1:n); does nothing when n <= 0.
    ! Every argument by reference, as the C routine takes them; element 0 of day and leafN is
    ! neither read nor written (leafN is intent(inout) for that reason).
    subroutine TOPLNseasonal(maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN) &
        bind(C, name = "TOPLNseasonal")
      import :: c_double, c_int32_t
      real(c_double), intent(in) :: maxLN, minLN
      integer(c_int32_t), intent(in) :: day(0:*)
      integer(c_int32_t), intent(in) :: daymaxLN, dayinyear
      real(c_double), intent(in) :: lat
      integer(c_int32_t), intent(in) :: n
      real(c_double), intent(inout) :: leafN(0:*)
    end subroutine TOPLNseasonal
  end interface

contains

  ! leafN(i) for day(i), i = 1..size(day), with arrays indexed from 1; size(leafN) must equal
  ! size(day), and the count must fit a 32-bit integer (error stop otherwise). The scalars are read
  ! once, before any element is written. A section that is not contiguous is copied in (day) and
  ! out (leafN) by the compiler; a contiguous one is passed as it is. The results are the bits the
  ! routine gives for the same arguments.
  subroutine seasonal_leafn_days(maxLN, minLN, day, daymaxLN, dayinyear, lat, leafN)
    real(c_double), intent(in) :: maxLN, minLN, lat
    integer(c_int32_t), intent(in), contiguous :: day(:)
    integer(c_int32_t), intent(in) :: daymaxLN, dayinyear
    real(c_double), intent(inout), contiguous :: leafN(:)
    real(c_double) :: mx, mn, la, one(0:1)
    integer(c_int32_t) :: anchor, year, count, first(0:1)

    if (size(leafN, kind = int64) /= size(day, kind = int64)) &
      error stop "seasonal_leafn_days: leafN and day must have the same size"
    if (size(day, kind = int64) > int(huge(count), int64)) &
      error stop "seasonal_leafn_days: more days than a 32-bit count holds"
    count = int(size(day), c_int32_t)
    if (count == 0) return
    mx = maxLN
    mn = minLN
    la = lat
    anchor = daymaxLN
    year = dayinyear
    ! Element 1 through a two-element copy. The rest in one call on the arrays as they are: passed
    ! whole to the interface's day(0:*), day(1) becomes its element 0, which the routine does not
    ! read, and its elements 1..count-1 are day(2..count); the same for leafN.
    first = [0_c_int32_t, day(1)]
    one = [0.0_c_double, 0.0_c_double]
    call TOPLNseasonal(mx, mn, first, anchor, year, la, 1_c_int32_t, one)
    leafN(1) = one(1)
    call TOPLNseasonal(mx, mn, day, anchor, year, la, count - 1_c_int32_t, leafN)
  end subroutine seasonal_leafn_days

end module seasonal_leafn
