// Passes the quad's clip-space corners through and its texture coordinates on.
attribute vec4 vPosition;
attribute vec2 myTexCoord;
varying vec2 texCoord;

void main() {
  gl_Position = vPosition;
  texCoord = myTexCoord;
}
