"use strict";
// Loads the game and joins it to the page: the module (hollowmerle.js, which loads
// hollowmerle.wasm) calls Module.page, the page calls the module's hm_* functions. A load that
// fails or stalls is said in plain words. Last of the page's scripts: the others are in place.
(function () {
  const page = (window.hollowmerlePage ??= {});
  if (page.hasFailed) return;  // a script of the page is missing or damaged: the game cannot run
  const message = document.getElementById("message");
  const stallSeconds = 6;  // a load that has not started by then is said to be stalled

  let wakeGame = null;   // ends the game's wait for a key
  let textPending = false;
  let keyAt = -1;        // when the oldest key not yet drawn was pressed
  let textKeyAt = -1;    // when the oldest key not yet in the field and the transcript was pressed

  // What the tests and the benchmarks read.
  const probe = page.probe = window.hollowmerle = {
    runs: 0, ended: false, failed: false, firstFrameAt: -1, firstTextAt: -1, frames: 0, timers: 0,
    latencies: [], textLatencies: [],
    waiting: () => Boolean(page.module) && page.module._hm_waiting() === 1,
    settled: () => probe.waiting() && !page.framePending() && !textPending,
    view: () => page.view,
  };

  function say(text) { message.textContent = text; }

  // A key reached the game at `time`: the frame and the text that show it are measured from it.
  page.noteKey = function (time) {
    if (keyAt < 0) keyAt = time;
    if (textKeyAt < 0) textKeyAt = time;
  };

  // The canvas showed a frame at `time`.
  page.drawn = function (time) {
    probe.frames += 1;
    if (probe.firstFrameAt < 0) probe.firstFrameAt = time;
    if (keyAt >= 0) probe.latencies.push(time - keyAt);
    keyAt = -1;
  };

  // Brings the field and the transcript up to the game, once for all the changes of a turn.
  function updateText() {
    textPending = false;
    const module = page.module;
    if (!module) return;
    page.mirrorLine(module.UTF8ToString(module._hm_line()));
    if (page.addText(module.UTF8ToString(module._hm_stream()))) {
      if (probe.firstTextAt < 0) probe.firstTextAt = performance.now();
      page.showNewest(true);
    }
    if (textKeyAt >= 0) probe.textLatencies.push(performance.now() - textKeyAt);
    textKeyAt = -1;
  }

  function textChanged() {
    if (textPending || !page.module) return;
    textPending = true;
    queueMicrotask(updateText);
  }

  // The end of a run: the page offers to play again, by any key, a tap or its button.
  function runEnded() {
    return new Promise((resolve) => {
      probe.ended = true;
      updateText();
      say("The game has ended. Press any key or tap to play again. ");
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = "Play again";
      message.appendChild(button);
      page.fit();
      page.playAgain = () => {
        page.playAgain = () => {};
        keyAt = textKeyAt = -1;
        page.mirrorLine("");
        resolve();
      };
      button.addEventListener("click", () => {
        page.playAgain();
        document.getElementById("command").focus({ preventScroll: true });
      });
    });
  }

  const bridge = {
    keyWait: () => new Promise((resolve) => { wakeGame = resolve; }),
    wake: () => {
      const wake = wakeGame;
      wakeGame = null;
      if (wake) wake();
    },
    requestFrame: () => page.requestFrame(),
    textChanged: textChanged,
    runStarted: () => {
      clearTimeout(stalled);
      page.module = window.Module;
      probe.runs += 1;
      probe.ended = false;
      say("");
      page.followMotion();
      page.fit();
      page.startRun();
      page.typeWhatWaits();
    },
    runEnded: runEnded,
  };

  document.getElementById("command").focus({ preventScroll: true });

  // A load that does not start in a few seconds: the network is slow or does not answer. The
  // page goes on waiting, and starts if the files come.
  const stalled = setTimeout(() => {
    if (!probe.failed && !page.module) {
      say("Hollowmerle Cave has not started after " + stallSeconds + " seconds: its files are slow to " +
          "come, or the network does not answer. It starts as soon as they arrive; or reload the page.");
    }
  }, stallSeconds * 1000);

  if (location.protocol === "file:") {
    page.failed("Hollowmerle Cave cannot start from a file opened on the disk: browsers do not let a page " +
                "load its game file, hollowmerle.wasm, from there. Serve this folder with a web server " +
                "(for example, run python3 -m http.server in it) and open the address it gives.");
    clearTimeout(stalled);
    return;
  }
  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    page.failed("Hollowmerle Cave needs WebAssembly, which this browser does not have or has turned off.");
    clearTimeout(stalled);
    return;
  }
  // Fetches and compiles the module; a failure on the way is said for what it is. The bytes are
  // compiled whole, so any server will do, whatever type it gives .wasm files.
  let moduleAsked = false;  // the script came to the point where it asks for its module
  function instantiateWasm(imports, receive) {
    moduleAsked = true;
    const failed = (damaged, detail) => { throw { damaged, detail }; };
    fetch("hollowmerle.wasm", { credentials: "same-origin" })
      .catch(() => failed(false))
      .then((response) => response.ok ? response.arrayBuffer() :
                                        failed(false, " (the server answered " + response.status + ")"))
      .then((bytes) => WebAssembly.instantiate(bytes, imports).catch(() => failed(true)))
      .then((result) => receive(result.instance),
            (why) => page.fileFailed("game file", "hollowmerle.wasm", why.damaged === true, why.detail));
    return {};
  }

  window.Module = {
    page: bridge,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    instantiateWasm: instantiateWasm,
    onAbort: (what) => {
      console.error("Hollowmerle Cave stopped:", what);
      page.failed("Hollowmerle Cave stopped because of an error inside the game. Reload the page to play again.");
    },
  };
  const script = document.createElement("script");
  script.src = "hollowmerle.js";
  // A script that does not load or does not run is said by the page's first script, as for its own.
  // One cut short where its text still parses runs to its end without asking for the module.
  script.addEventListener("load", () => {
    if (!moduleAsked && !page.hasFailed) {
      page.fileFailed("script", "hollowmerle.js", true);
      clearTimeout(stalled);
    }
  });
  document.body.appendChild(script);

  // Keeps the page for playing offline (service_worker.js), where the browser allows it.
  if ("serviceWorker" in navigator) {
    window.addEventListener("load", () => navigator.serviceWorker.register("service_worker.js").catch(() => {}));
  }
})();
