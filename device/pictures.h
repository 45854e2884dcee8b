// The pictures devices hand to screens: planar YUV 4:2:0 (I420) in one
// buffer. The layout functions are the media engine's own, so a picture's
// size is counted the same way from the decoder to the renderer.
#pragma once

#include "sdk/media/i420.h"
