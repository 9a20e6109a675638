! host_bench.f90: the time of one call of the routine over n days from a Fortran host, through the
! module seasonal_leafn, as host_bench.c times it from a C host: the same days, arguments, clock
! and repetitions. Times TOPLNseasonal on arrays from 0 ("fortran") and seasonal_leafn_days on
! arrays from 1 ("fortran_days"). Prints a line "HOST,N,SECONDS" for each repetition, the best of
! CALLS calls.
! Usage: host_bench N REPETITIONS CALLS
program host_bench
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  use, intrinsic :: iso_fortran_env, only: int64, real64
  use seasonal_leafn, only: TOPLNseasonal, seasonal_leafn_days
  implicit none
  real(c_double), parameter :: maxLN = 3, minLN = 1, lat = 45
  integer(c_int32_t), parameter :: daymaxLN = 172, dayinyear = 365
  integer(c_int32_t), allocatable :: day(:)
  real(c_double), allocatable :: leafN(:)
  integer(c_int32_t) :: n
  integer :: reps, calls, r, c, i, way
  integer(int64) :: t0, t1, rate
  real(real64) :: best
  character(len=32) :: arg

  if (command_argument_count() /= 3) stop 'usage: host_bench N REPETITIONS CALLS'
  call get_command_argument(1, arg)
  read (arg, *) n
  call get_command_argument(2, arg)
  read (arg, *) reps
  call get_command_argument(3, arg)
  read (arg, *) calls
  allocate (day(0:n), leafN(0:n))
  day = [(int(i, c_int32_t), i = 0, n)]
  leafN = 0
  call system_clock(count_rate = rate)
  do r = 1, reps
    do way = 1, 2
      best = huge(best)
      do c = 1, calls
        call system_clock(t0)
        if (way == 1) then
          call TOPLNseasonal(maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN)
        else
          call seasonal_leafn_days(maxLN, minLN, day(1:n), daymaxLN, dayinyear, lat, leafN(1:n))
        end if
        call system_clock(t1)
        best = min(best, real(t1 - t0, real64) / real(rate, real64))
      end do
      write (*, '(a, ",", i0, ",", es16.9)') trim(merge('fortran     ', 'fortran_days', way == 1)), n, best
    end do
  end do
  if (leafN(n) /= leafN(n)) print '(a)', 'NaN'
  deallocate (day, leafN)
end program host_bench
