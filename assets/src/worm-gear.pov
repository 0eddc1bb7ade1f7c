// Worm gear teaching model on a base plate, studio photograph.
#version 3.7;
#declare BackdropGrey = <0.52, 0.54, 0.56>;
#include "worm.inc"
#include "wheel.inc"
global_settings {
  assumed_gamma 1.0
  max_trace_level 8
  radiosity { pretrace_start 0.08 pretrace_end 0.02 count 120
              error_bound 1.4 recursion_limit 1 brightness 1.0 }
}

#declare HW = 1.25;                 // height of the worm axis above the plate

camera {
  location <-9.8, 8.2, -10.2>
  look_at  <0.05, 3.3, 0.2>
  right x*1.25 up y
  angle 38
}

light_source { <-10, 16, -9> color rgb <1.0, 0.98, 0.95>*1.6
  area_light <5,0,0>, <0,0,5>, 9, 9 adaptive 1 jitter circular orient }
light_source { <12, 8, -10> color rgb <0.85, 0.9, 1.0>*0.35 shadowless }

box { <-8, 10, -6>, <2, 10.2, 2> pigment { rgb 2.0 } finish { emission 1 diffuse 0 }
      no_image no_shadow no_radiosity }
box { <-12, 0, 9>, <12, 7, 9.2> pigment { gradient y color_map {
        [0 rgb 0.1] [0.5 rgb 1.5] [1 rgb 0.3] } scale 7 }
      finish { emission 1 diffuse 0 } no_image no_shadow no_radiosity }
box { <-20, 0, -14>, <20, 3, -13.8> pigment { rgb 0.8 } finish { emission 1 diffuse 0 }
      no_image no_shadow no_radiosity }

// neutral seamless backdrop: floor curving up into a wall (solid CSG)
#declare Backdrop = union {
  box { <-60,-1,-40>, <60,0,11> }
  difference {
    box { <-60,-0.5,5>, <60,6,11> }
    cylinder { <-61,6,5>, <61,6,5>, 6 }
  }
  box { <-60,5.9,11>, <60,40,12> }
  pigment { rgb BackdropGrey }
  finish { diffuse 0.85 ambient 0 }
}
object { Backdrop }

#declare Steel = texture {
  pigment { rgb <0.74, 0.76, 0.79> }
  finish { ambient 0 diffuse 0.28 brilliance 3 specular 0.9 roughness 0.004
           metallic reflection { 0.3, 0.6 metallic } }
}
#declare Bronze = texture {
  pigment { rgb <0.80, 0.50, 0.22> }
  finish { ambient 0 diffuse 0.30 brilliance 3 specular 0.9 roughness 0.004
           metallic reflection { 0.30, 0.6 metallic } }
}
#declare Paint = texture {          // machine paint, blue-grey
  pigment { rgb <0.10, 0.25, 0.22> }
  finish { ambient 0 diffuse 0.6 specular 0.3 roughness 0.02 reflection 0.02 }
}
#declare Alu = texture {
  pigment { rgb <0.44, 0.46, 0.49> }
  normal { bumps 0.05 scale 0.01 }
  finish { ambient 0 diffuse 0.5 specular 0.5 roughness 0.03 metallic
           reflection { 0.08, 0.15 metallic } }
}

// ---- worm on its shaft (axis x, at height HW) ----
#declare Worm = union {
  object { WormThread }
  cylinder { <-WormLen/2,0,0>, <WormLen/2,0,0>, WormRoot - 0.002 }
  cylinder { <-3.35,0,0>, <3.1,0,0>, 0.22 }
  cone { < 3.1,0,0>, 0.22, < 3.2,0,0>, 0.16 }
  texture { Steel }
}
object { Worm translate y*HW }
// hand wheel with crank knob on the input end of the worm shaft
union {
  difference {
    cylinder { <-3.35,0,0>, <-3.2,0,0>, 0.95 }
    #for (K, 0, 4)
      cylinder { <-4,0,0>, <-2,0,0>, 0.26 translate y*0.55 rotate x*(K*72) }
    #end
  }
  torus { 0.9, 0.08 rotate z*90 translate x*-3.275 }
  cylinder { <-3.4,0,0>, <-3.15,0,0>, 0.3 }
  cylinder { <-3.35,0.7,0>, <-3.85,0.7,0>, 0.08 }
  cylinder { <-3.6,0.7,0>, <-4.05,0.7,0>, 0.11 texture { pigment { rgb 0.03 }
             finish { specular 0.6 roughness 0.01 reflection 0.05 } } }
  texture { Steel }
  rotate x*-25 translate y*HW
}

// ---- worm wheel (axis z) ----
#declare Wheel = union {
  object { WheelRim texture { Bronze } }
  cylinder { <0,0,-WheelB/2>, <0,0,WheelB/2>, RimIn open texture { Bronze } }
  difference {
    cylinder { <0,0,-0.11>, <0,0,0.11>, RimIn + 0.01 }
    #for (K, 0, 5)
      cylinder { <0,0,-1>, <0,0,1>, 0.34 translate x*(RimIn*0.62 + 0.3) rotate z*(K*60+30) }
    #end
    texture { Bronze }
  }
  cylinder { <0,0,-0.36>, <0,0,0.36>, 0.62 texture { Bronze } }   // hub
  cylinder { <0,0,-0.66>, <0,0,1.25>, 0.24 texture { Steel } }    // shaft
  // hexagon nut on the front end of the wheel shaft
  intersection {
    #for (K, 0, 2) box { <-0.34,-1,-0.62>, <0.34,1,-0.36> rotate z*(K*60) } #end
    cylinder { <0,0,-0.64>, <0,0,-0.34>, 0.39 }
    texture { Steel }
  }
}
object { Wheel rotate z*3 translate y*(HW + CentreDist) }

// ---- base plate and bearing blocks ----
#macro Pedestal(H, W, D)          // upright bearing block, bore at height H
  union {
    box { <-W/2, 0, -D/2>, <W/2, H, D/2> }
    cylinder { <0, H, -D/2>, <0, H, D/2>, W/2 }
    box { <-W/2-0.25, 0, -D/2-0.05>, <W/2+0.25, 0.14, D/2+0.05> }
  }
#end

object {
  box { <-4.2, -0.25, -2.2>, <4.2, 0, 2.2> }
  texture { Paint } translate y*0.25
}

// worm shaft bearing blocks (bore axis x)
#declare WormBlock = difference {
  object { Pedestal(HW, 0.9, 0.7) rotate y*90 }
  cylinder { <-1,HW,0>, <1,HW,0>, 0.23 }
  texture { Alu }
}
object { WormBlock translate <-2.2, 0.25, 0> }
object { WormBlock translate < 2.2, 0.25, 0> }
#for (X, -1, 1, 2)     // bearing outer rings in the blocks
  difference {
    cylinder { <X*2.2-0.37,HW,0>, <X*2.2+0.37,HW,0>, 0.34 }
    cylinder { <X*2.2-0.4,HW,0>, <X*2.2+0.4,HW,0>, 0.225 }
    texture { Steel } translate y*0.25
  }
#end

// wheel shaft upright behind the wheel (bore axis z)
#declare WheelBlock = difference {
  object { Pedestal(HW + CentreDist, 0.8, 0.4) }
  cylinder { <0,HW + CentreDist,-1>, <0,HW + CentreDist,1>, 0.25 }
  texture { Alu }
}
// upright back plate carrying the wheel shaft, with a bearing boss
difference {
  union {
    box { <-1.5, 0.25, 0.8>, <1.5, HW + CentreDist, 1.0> }
    cylinder { <0, HW + CentreDist, 0.8>, <0, HW + CentreDist, 1.0>, 1.5 }
    cylinder { <0, HW + CentreDist, 0.55>, <0, HW + CentreDist, 1.0>, 0.5 }
    box { <-1.8, 0.25, 0.6>, <1.8, 0.45, 1.2> }
  }
  cylinder { <0,HW + CentreDist,0>, <0,HW + CentreDist,2>, 0.25 }
  texture { Alu }
}

// screws in the plate
#for (X, -1, 1, 2) #for (Z, -1, 1, 2)
  cylinder { <X*3.8, 0.25, Z*1.85>, <X*3.8, 0.31, Z*1.85>, 0.13 texture { Steel } }
#end #end
