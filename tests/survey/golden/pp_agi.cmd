;Automatically created command file
:header
progID=POL-POL
type=R
arraytype=5
Binf=1
Ninf=1
MUX=1

:geometry
1,0,0.00
2,1,0.00
3,2,0.00
4,3,0.00
5,4,0.00

:commands
;A,B,P1,P2,P3,P4,P5,P6,P7,P8,P9,channels
1,0,2,3,4,5,0,0,0,0,0,1234
2,0,3,4,5,0,0,0,0,0,0,123
3,0,4,5,0,0,0,0,0,0,0,12
4,0,5,0,0,0,0,0,0,0,0,1
