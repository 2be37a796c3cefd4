#include "terminal/terminal.h"

#include <cerrno>
#include <clocale>

#include "terminal/screen_terminal.h"
#include "terminal/stream_terminal.h"

namespace hollowmerle {

int RunInTerminal(const std::function<void(Console&)>& game, const TerminalOptions& options) {
  std::setlocale(LC_ALL, "");
  // Made before anything else, so a failure leaves nothing half built.
  const WakeUp wake;
  if (!wake.Made()) return StartError("an event descriptor", errno);
  if (options.fullScreen) return ScreenTerminal(options, wake).Run(game);
  return StreamTerminal(options, wake).Run(game);
}

}  // namespace hollowmerle
