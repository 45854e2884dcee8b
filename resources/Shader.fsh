// I420 to RGB from three single-channel textures: full-range BT.601 (the
// JPEG equations) with the software converter's coefficients
// (359, 88, 183 and 454 / 256).
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

varying vec2 texCoord;
uniform sampler2D Ytex;
uniform sampler2D Utex;
uniform sampler2D Vtex;
// Chroma planes of odd-sized pictures have a column or row that only half
// covers the picture; this maps pixel (x, y) to chroma sample (x/2, y/2).
uniform vec2 chromaScale;

void main() {
  vec2 chroma = texCoord * chromaScale;
  float y = texture2D(Ytex, texCoord).r;
  float u = texture2D(Utex, chroma).r - 128.0 / 255.0;
  float v = texture2D(Vtex, chroma).r - 128.0 / 255.0;
  vec3 rgb = vec3(y + 1.40234375 * v,
                  y - 0.34375 * u - 0.71484375 * v,
                  y + 1.7734375 * u);
  gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
