// Stepped steel shaft with two milled keyways, studio photograph.
#version 3.7;
#declare BackdropGrey = <0.50, 0.52, 0.55>;
global_settings {
  assumed_gamma 1.0
  max_trace_level 8
  radiosity { pretrace_start 0.08 pretrace_end 0.02 count 120
              error_bound 1.4 recursion_limit 1 brightness 1.0 }
}

camera {
  location <-0.6, 12.5, -14.0>
  look_at  <-0.4, 1.25, -0.1>
  right x*1.25 up y
  angle 34.5
}

// key light: large soft box up left, fill from the right
light_source { <-12, 18, -10> color rgb <1.0, 0.98, 0.95>*1.8
  area_light <6,0,0>, <0,0,6>, 9, 9 adaptive 1 jitter circular orient }
light_source { <14, 9, -8> color rgb <0.85, 0.9, 1.0>*0.35 shadowless }

// bright panels, seen only in reflections of the steel
box { <-9, 11, -6>, <3, 11.2, 2> pigment { rgb 2.2 } finish { emission 1 diffuse 0 }
      no_image no_shadow no_radiosity }
box { <-14, 5.5, 3.5>, <14, 8.5, 3.7> pigment { gradient y color_map {
        [0 rgb 0.2] [0.5 rgb 2.0] [1 rgb 0.2] } scale 3 translate y*5.5 }
      finish { emission 1 diffuse 0 } no_image no_shadow no_radiosity }
box { <-20, 3.5, -14>, <20, 4.5, -13.8> pigment { rgb 1.4 } finish { emission 1 diffuse 0 }
      no_image no_shadow no_radiosity }

// neutral seamless backdrop: floor curving up into a wall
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
  pigment { rgb <0.72, 0.74, 0.77> }
  normal { gradient x 0.035 scale 0.012 }
  finish { ambient 0 diffuse 0.28 brilliance 3
           specular 0.9 roughness 0.004 metallic
           reflection { 0.28, 0.55 metallic } }
}
#declare Ground = texture {       // ground bearing seats: finer, brighter
  pigment { rgb <0.80, 0.81, 0.83> }
  finish { ambient 0 diffuse 0.22 brilliance 3
           specular 1.0 roughness 0.002 metallic
           reflection { 0.4, 0.7 metallic } }
}

// one cylindrical step from x0 to x1 with 45 degree chamfers c0, c1
#macro Step(X0, X1, R, C0, C1, T)
  union {
    #if (C0 > 0) cone { <X0,0,0>, R-C0, <X0+C0,0,0>, R } #end
    cylinder { <X0+C0,0,0>, <X1-C1,0,0>, R }
    #if (C1 > 0) cone { <X1-C1,0,0>, R, <X1,0,0>, R-C1 } #end
    texture { T }
  }
#end

// milled keyway (closed slot, rounded ends) on top (+y) of radius R
#macro Keyway(XA, XB, R, W, D)
  union {
    box { <XA, R-D, -W/2>, <XB, R+1, W/2> }
    cylinder { <XA, R-D, 0>, <XA, R+1, 0>, W/2 }
    cylinder { <XB, R-D, 0>, <XB, R+1, 0>, W/2 }
  }
#end

#declare Shaft = difference {
  union {
    Step(-5.4, -3.8, 0.66, 0.07, 0.0, Steel)     // drive end, keyway 1
    Step(-3.8, -2.5, 0.80, 0.05, 0.03, Ground)   // bearing seat
    Step(-2.5, -2.0, 1.16, 0.07, 0.07, Steel)    // shoulder collar
    Step(-2.0,  1.4, 1.00, 0.05, 0.05, Steel)    // gear seat, keyway 2
    Step( 1.4,  2.2, 0.90, 0.04, 0.04, Steel)    // spacer step
    Step( 2.2,  3.8, 0.80, 0.04, 0.04, Ground)   // bearing seat
    Step( 3.8,  5.4, 0.62, 0.04, 0.07, Steel)    // free end
  }
  Keyway(-5.0, -4.2, 0.66, 0.40, 0.21)
  Keyway(-1.4,  0.8, 1.00, 0.58, 0.28)
  torus { 0.80, 0.03 rotate z*90 translate x*-2.5 }
  torus { 0.80, 0.03 rotate z*90 translate x*2.2 }
  // centre holes in both end faces
  cone { <-5.41,0,0>, 0.16, <-5.15,0,0>, 0.0 }
  cone { < 5.41,0,0>, 0.15, < 5.15,0,0>, 0.0 }
  texture { Steel }
}

// two prismatic V-blocks supporting the shaft on the bearing seats
#declare VBlock = difference {
  box { <-0.5, 0, -1.1>, <0.5, 1.0, 1.1> }
  prism { linear_sweep linear_spline -0.6, 0.6, 4,
          <-1.25,-0.72>, <-0.53,0>, <-1.25,0.72>, <-1.25,-0.72>
          rotate z*-90 }
  texture { pigment { rgb <0.16, 0.19, 0.23> }
            finish { ambient 0 diffuse 0.5 specular 0.3 roughness 0.02
                     reflection 0.04 } }
}

#declare Rig = union {
  object { Shaft rotate x*-20 translate y*(0.53 + 0.80*1.4142) }
  object { VBlock translate x*-3.2 }
  object { VBlock translate x*3.1 }
}
object { Rig rotate y*-30 }
