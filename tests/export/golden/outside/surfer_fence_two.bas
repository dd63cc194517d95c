Sub Main
Dim SurferApp As Object
Dim Plot1 As Object
On Error GoTo createnew
Set SurferApp = GetObject(, "Surfer.Application")
On Error GoTo 0
GoTo skipnew
createnew:
Set SurferApp = CreateObject("Surfer.Application")
skipnew:
Set Plot1 = SurferApp.Documents.Add
SurferApp.WindowState=srfWindowStateMaximized
SurferApp.Visible = True
Dim map1 As Object
dim map  As Object
dim surf  As Object
dim box  As Object
dim surf1  As Object
dim cmap1  As Object
SurferApp.GridData(DataFile:="C:\q\box.dat",OutGrid:="C:\q\box.grd",ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=30,NumRows:=20,Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)
Dim mm(2) As Object
SurferApp.GridData(DataFile:="C:\q\data0.dat1",OutGrid:="C:\q\tmp1.grd",ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=30,NumRows:=20,Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)
SurferApp.GridData(DataFile:="C:\q\data0.dat2",OutGrid:="C:\q\tmp2.grd",ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=30,NumRows:=20,Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)
Set box=Plot1.Shapes.AddSurface("C:\q\box.grd")
box.ColorModulation=2
set surf1=box.OverLays.Item(1)
surf1.visible=false
set map=Plot1.Shapes.AddSurface("C:\q\tmp1.grd")
map.ColorModulation=2
set surf=map.OverLays.Item(1)
surf.lowerColor=srfColorwhite
surf.ShowColorScale=false
Map.Axes.Item(1).Title="X"
Map.Axes.Item(3).Title="Y"
Map.Axes.Item(5).Title="Z"
set  map1=Plot1.Shapes.AddContourMap("C:\q\tmp2.grd")
set ContourMap=map1.OverLays.Item(1)
ContourMap.Levels.LoadFile("C:\q\cont.lvl")
ContourMap.Levels.Item(1).Fill.ForeColor=RGB(255,0,0)
ContourMap.Levels.Item(1).ShowLabel=false
ContourMap.Levels.Item(2).Fill.ForeColor=RGB(0,255,0)
ContourMap.Levels.Item(2).ShowLabel=false
ContourMap.Levels.Item(3).Fill.ForeColor=RGB(0,0,255)
ContourMap.Levels.Item(3).ShowLabel=false
ContourMap.BlankFill.ForeColor=srfColorwhite
ContourMap.BlankFill.Pattern="None"
map1.BackgroundFill.ForeColor=RGB(255,0,0)
map1.BackgroundFill.Pattern="None"
ContourMap.FillContours=true
ContourMap.ShowColorScale=true
ContourMap.ColorScale.Top=11
ContourMap.ColorScale.left=-ContourMap.ColorScale.width*2
ContourMap.ColorScale.FirstLabel=2
map.Selected= True
map1.Selected= True
box.Selected=true
set cmap1=Plot1.Selection.OverlayMaps
cmap1.Name="Slice 8"
cmap1.selected=false
set mm(0)=cmap1
SurferApp.GridData(DataFile:="C:\q\data1.dat1",OutGrid:="C:\q\tmp1.grd",ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=30,NumRows:=20,Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)
SurferApp.GridData(DataFile:="C:\q\data1.dat2",OutGrid:="C:\q\tmp2.grd",ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=30,NumRows:=20,Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)
Set box=Plot1.Shapes.AddSurface("C:\q\box.grd")
box.ColorModulation=2
set surf1=box.OverLays.Item(1)
surf1.visible=false
set map=Plot1.Shapes.AddSurface("C:\q\tmp1.grd")
map.ColorModulation=2
set surf=map.OverLays.Item(1)
surf.lowerColor=srfColorwhite
surf.ShowColorScale=false
Map.Axes.Item(1).Title="X"
Map.Axes.Item(3).Title="Y"
Map.Axes.Item(5).Title="Z"
set  map1=Plot1.Shapes.AddContourMap("C:\q\tmp2.grd")
set ContourMap=map1.OverLays.Item(1)
ContourMap.Levels.LoadFile("C:\q\cont.lvl")
ContourMap.Levels.Item(1).Fill.ForeColor=RGB(255,0,0)
ContourMap.Levels.Item(1).ShowLabel=false
ContourMap.Levels.Item(2).Fill.ForeColor=RGB(0,255,0)
ContourMap.Levels.Item(2).ShowLabel=false
ContourMap.Levels.Item(3).Fill.ForeColor=RGB(0,0,255)
ContourMap.Levels.Item(3).ShowLabel=false
ContourMap.BlankFill.ForeColor=srfColorwhite
ContourMap.BlankFill.Pattern="None"
map1.BackgroundFill.ForeColor=RGB(255,0,0)
map1.BackgroundFill.Pattern="None"
ContourMap.FillContours=true
ContourMap.ShowColorScale=false
map.Selected= True
map1.Selected= True
box.Selected=true
set cmap1=Plot1.Selection.OverlayMaps
cmap1.Name="Slice 5"
cmap1.selected=false
set mm(1)=cmap1
Dim i As Integer
For i = 1 To 1
mm(i).xLength=mm(0).xLength
mm(i).yLength=mm(0).yLength
mm(i).zLength=mm(0).zLength
mm(i).Left=mm(0).Left
mm(i).top=mm(0).top
mm(i).width=mm(0).width
mm(i).height=mm(0).height
Next
For i = 0 To 1
mm(i).zMapPerPU=mm(i).zMapPerPU/4
mm(i).ViewProjection=2
mm(i).Selected = True
Next
Plot1.Selection.stackmaps
End Sub
