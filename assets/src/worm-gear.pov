// Worm gear teaching model on a base plate, studio photograph.
#version 3.7;
#include "worm.inc"
#include "wheel.inc"
global_settings {
  assumed_gamma 1.0
  max_trace_level 8
  radiosity { pretrace_start 0.08 pretrace_end 0.02 count 60
              error_bound 1.4 recursion_limit 1 brightness 1.0 }
}

#declare HW = 1.25;                 // height of the worm axis above the plate

camera {
  location <-5.2, 5.6, -7.4>
  look_at  <0.2, 2.05, 0.1>
  right x*1.25 up y
  angle 40
}

light_source { <-10, 16, -9> color rgb <1.0, 0.98, 0.95>*1.25
  area_light <5,0,0>, <0,0,5>, 7, 7 adaptive 1 jitter circular orient }
light_source { <12, 8, -10> color rgb <0.85, 0.9, 1.0>*0.35 shadowless }

box { <-8, 10, -6>, <2, 10.2, 2> pigment { rgb 2.0 } finish { emission 1 diffuse 0 }
      no_image no_shadow no_radiosity }
box { <-12, 0, 9>, <12, 7, 9.2> pigment { gradient y color_map {
        [0 rgb 0.1] [0.5 rgb 1.5] [1 rgb 0.3] } scale 7 }
      finish { emission 1 diffuse 0 } no_image no_shadow no_radiosity }
box { <-20, 0, -14>, <20, 3, -13.8> pigment { rgb 0.8 } finish { emission 1 diffuse 0 }
      no_image no_shadow no_radiosity }

#declare Backdrop = union {
  plane { y, 0 clipped_by { plane { z, 5 } } }
  difference {
    cylinder { <-40,6,5>, <40,6,5>, 6 }
    cylinder { <-41,6,5>, <41,6,5>, 5.99 }
    clipped_by { box { <-41,0,5>, <41,6,11> } }
    clipped_by { plane { y, 6 } }
  }
  plane { -z, -11 clipped_by { plane { -y, -6 } } }
  pigment { rgb <0.80, 0.80, 0.79> }
  finish { diffuse 0.85 ambient 0 }
}
object { Backdrop }

#declare Steel = texture {
  pigment { rgb <0.74, 0.76, 0.79> }
  finish { ambient 0 diffuse 0.28 brilliance 3 specular 0.9 roughness 0.004
           metallic reflection { 0.3, 0.6 metallic } }
}
#declare Bronze = texture {
  pigment { rgb <0.86, 0.62, 0.32> }
  finish { ambient 0 diffuse 0.35 brilliance 2.5 specular 0.8 roughness 0.006
           metallic reflection { 0.22, 0.5 metallic } }
}
#declare Paint = texture {          // machine paint, blue-grey
  pigment { rgb <0.16, 0.30, 0.46> }
  finish { ambient 0 diffuse 0.6 specular 0.35 roughness 0.01 reflection 0.05 }
}
#declare Alu = texture {
  pigment { rgb <0.78, 0.79, 0.80> }
  normal { bumps 0.05 scale 0.01 }
  finish { ambient 0 diffuse 0.5 specular 0.5 roughness 0.03 metallic
           reflection { 0.08, 0.15 metallic } }
}

// ---- worm on its shaft (axis x, at height HW) ----
#declare Worm = union {
  object { WormThread }
  cylinder { <-WormLen/2,0,0>, <WormLen/2,0,0>, WormRoot - 0.002 }
  cylinder { <-3.3,0,0>, <3.3,0,0>, 0.22 }
  cone { <-3.45,0,0>, 0.17, <-3.3,0,0>, 0.22 }
  cone { < 3.3,0,0>, 0.22, < 3.45,0,0>, 0.17 }
  // handwheel hub and crank at the input end
  cylinder { <-3.3,0,0>, <-3.0,0,0>, 0.42 }
  texture { Steel }
}
// rotate the worm about its own axis a little for a nicer thread phase
object { Worm translate y*HW }

// ---- worm wheel (axis z) ----
#declare Wheel = union {
  object { WheelRim texture { Bronze } }
  difference {
    cylinder { <0,0,-WheelB/2+0.12>, <0,0,WheelB/2-0.12>, WheelRoot - 0.01 }
    #for (K, 0, 5)
      cylinder { <0,0,-1>, <0,0,1>, 0.36 translate x*1.42 rotate z*(K*60+30) }
    #end
    texture { Bronze }
  }
  cylinder { <0,0,-0.38>, <0,0,0.38>, 0.62 texture { Steel } }   // hub
  cylinder { <0,0,-1.55>, <0,0,1.55>, 0.24 texture { Steel } }   // shaft
  cylinder { <0,0,-0.385>, <0,0,0.385>, 0.16 pigment { rgb 0.05 } }
  texture { Bronze }
}
object { Wheel translate y*(HW + CentreDist) }

// ---- base plate and bearing blocks ----
#macro Pedestal(H, W, D)          // upright bearing block, bore at height H
  union {
    box { <-W/2, 0, -D/2>, <W/2, H, D/2> }
    cylinder { <0, H, -D/2>, <0, H, D/2>, W/2 }
    // foot flange
    box { <-W/2-0.25, 0, -D/2-0.05>, <W/2+0.25, 0.14, D/2+0.05> }
  }
#end

#declare Plate = union {
  difference {
    box { <-4.0, -0.25, -2.1>, <4.0, 0, 2.1> }
    // chamfer the top edges
    #for (S, -1, 1, 2)
      plane { <S, 1, 0>, 0 translate <S*4.0 - S*0.06, 0, 0> inverse }
    #end
  }
  texture { Paint }
}
object { Plate translate y*0.25 }

// worm shaft bearing blocks (bore axis x)
#declare WormBlock = difference {
  object { Pedestal(HW, 0.9, 0.7) rotate y*90 }
  cylinder { <-1,HW,0>, <1,HW,0>, 0.23 }
  texture { Alu }
}
object { WormBlock translate <-2.2, 0.25, 0> }
object { WormBlock translate < 2.2, 0.25, 0> }
// bearing caps (outer ring faces)
#for (X, -1, 1, 2)
  difference {
    cylinder { <X*2.2-0.37,HW,0>, <X*2.2+0.37,HW,0>, 0.34 }
    cylinder { <X*2.2-0.4,HW,0>, <X*2.2+0.4,HW,0>, 0.225 }
    texture { Steel } translate y*0.25
  }
#end

// wheel shaft uprights (bore axis z), either side of the wheel
#declare WheelBlock = difference {
  object { Pedestal(HW + CentreDist, 0.9, 0.5) }
  cylinder { <0,HW + CentreDist,-1>, <0,HW + CentreDist,1>, 0.25 }
  texture { Alu }
}
object { WheelBlock translate <0, 0.25, -1.1> }
object { WheelBlock translate <0, 0.25,  1.1> }

// screws in the plate
#for (X, -1, 1, 2) #for (Z, -1, 1, 2)
  cylinder { <X*3.6, 0.25, Z*1.75>, <X*3.6, 0.31, Z*1.75>, 0.13 texture { Steel } }
#end #end
