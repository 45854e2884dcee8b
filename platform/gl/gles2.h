// The OpenGL ES 2 API as this project uses it: the core header and the
// extension constants (GL_RGBA8_OES and friends).
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
