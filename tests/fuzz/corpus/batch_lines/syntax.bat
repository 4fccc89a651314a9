@echo off
  :label
rem a remark
echo.
echo
ECHO on
@  pause  
move "a b\c.txt" d\
md "x"  "y z"
rd ""
erase *.* 
copy a?.map* "" 
	"prog" "unclosedlast