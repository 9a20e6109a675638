! host.f90: a Fortran host of the library through the module seasonal_leafn. For each case of the
! file named on the command line (cases.txt: maxLN minLN daymaxLN dayinyear lat n day_1 .. day_n a
! line) it calls TOPLNseasonal on arrays declared from 0, with a sentinel at element 0 and at
! n + 1, and prints the bits of all n + 2 values as host.c does, so that the two outputs can be
! compared. The same days also go through seasonal_leafn_days, as a section from 1 inside a
! larger array and as a strided section, which must give the same bits and leave every element
! around them as it was. Fails on any difference or a sentinel written.
program host
  use, intrinsic :: iso_c_binding, only: c_double, c_int32_t
  use, intrinsic :: iso_fortran_env, only: int8, output_unit, error_unit
  use seasonal_leafn, only: TOPLNseasonal, seasonal_leafn_days
  implicit none
  real(c_double), parameter :: sentinel = -7.5_c_double
  character(len=65536) :: line
  character(len=4096) :: path
  real(c_double) :: maxLN, minLN, lat
  integer(c_int32_t) :: daymaxLN, dayinyear, n
  integer(c_int32_t), allocatable :: day(:), days(:), spread(:)
  real(c_double), allocatable :: leafN(:), values(:), every_other(:)
  integer :: unit, status, i, m, failed

  if (command_argument_count() /= 1) then
    write (error_unit, '(a)') 'usage: host CASES'
    stop 2
  end if
  call get_command_argument(1, path)
  open (newunit = unit, file = trim(path), status = 'old', action = 'read', iostat = status)
  if (status /= 0) then
    write (error_unit, '(2a)') 'cannot open ', trim(path)
    stop 1
  end if
  failed = 0
  do
    read (unit, '(a)', iostat = status) line
    if (status /= 0) exit
    if (line(1:1) == '#' .or. len_trim(line) == 0) cycle
    read (line, *) maxLN, minLN, daymaxLN, dayinyear, lat, n
    m = max(n, 0_c_int32_t)
    allocate (day(0:m + 1), leafN(0:m + 1))
    day = -999_c_int32_t
    leafN = sentinel
    read (line, *) maxLN, minLN, daymaxLN, dayinyear, lat, n, day(1:m)
    call TOPLNseasonal(maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN)
    if (.not. same(leafN(0), sentinel) .or. .not. same(leafN(m + 1), sentinel)) then
      write (error_unit, '(a)') 'the call wrote element 0 or the element past n'
      failed = 1
    end if
    do i = 0, m + 1
      call print_bits(leafN(i))
    end do

    ! The days as arrays from 1: a section inside a larger array, then every other element.
    allocate (days(m), values(0:m + 1), spread(2 * m), every_other(2 * m + 1))
    days = day(1:m)
    values = sentinel
    call seasonal_leafn_days(maxLN, minLN, days, daymaxLN, dayinyear, lat, values(1:m))
    spread = -999_c_int32_t
    spread(1:2 * m:2) = days
    every_other = sentinel
    call seasonal_leafn_days(maxLN, minLN, spread(1:2 * m:2), daymaxLN, dayinyear, lat, &
                             every_other(2:2 * m:2))
    do i = 1, m
      if (.not. same(values(i), leafN(i)) .or. .not. same(every_other(2 * i), leafN(i))) then
        write (error_unit, '(a, i0)') 'seasonal_leafn_days differs from the call at element ', i
        failed = 1
        exit
      end if
    end do
    if (.not. same(values(0), sentinel) .or. .not. same(values(m + 1), sentinel) .or. &
        any(transfer(every_other(1:2 * m + 1:2), 0_int8, 8 * (m + 1)) /= &
            transfer([(sentinel, i = 0, m)], 0_int8, 8 * (m + 1)))) then
      write (error_unit, '(a)') 'seasonal_leafn_days wrote an element outside its section'
      failed = 1
    end if
    deallocate (day, leafN, days, values, spread, every_other)
  end do
  close (unit)
  flush (output_unit)
  if (failed /= 0) stop 1

contains

  ! Whether a and b have the same bits (NaN and signed zeros included).
  logical function same(a, b)
    real(c_double), intent(in) :: a, b
    same = all(transfer(a, 0_int8, 8) == transfer(b, 0_int8, 8))
  end function same

  ! x as the (lower-case) hex digits of its bytes in memory order, as host.c prints them.
  subroutine print_bits(x)
    real(c_double), intent(in) :: x
    character(len=16), parameter :: digits = '0123456789abcdef'
    character(len=16) :: hex
    integer(int8) :: b(8)
    integer :: k, v
    b = transfer(x, b)
    do k = 1, 8
      v = modulo(int(b(k)), 256)
      hex(2 * k - 1:2 * k) = digits(v / 16 + 1:v / 16 + 1) // digits(mod(v, 16) + 1:mod(v, 16) + 1)
    end do
    write (output_unit, '(a)') hex
  end subroutine print_bits

end program host
