// The empty module of the page's benchmarks: it only notes when it started, as the game notes its first frame.
#include <emscripten/emscripten.h>

int main() {
  EM_ASM({ window.hollowmerle.firstFrameAt = performance.now(); });
  return 0;
}
