;Automatically created command file
:header
progID=DIP-DIP
type=R
arraytype=3
Binf=0
Ninf=0
MUX=1

:geometry
1,0,0.00
2,2.5,0.00
3,5,0.00
4,7.5,0.00
5,10,0.00
6,12.5,0.00
7,15,0.00
8,17.5,0.00

:commands
;A,B,P1,P2,P3,P4,P5,P6,P7,P8,P9,channels
2,1,3,4,5,0,0,0,0,0,0,12
3,2,4,5,6,0,0,0,0,0,0,12
4,3,5,6,7,0,0,0,0,0,0,12
5,4,6,7,8,0,0,0,0,0,0,12
6,5,7,8,0,0,0,0,0,0,0,1
