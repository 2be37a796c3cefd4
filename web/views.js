"use strict";
// The two views and their layout: the screen on a canvas, scaled to the viewport, or the
// transcript as prose; which one shows, full screen, and keeping the newest text and the command
// field in sight as the viewport turns, resizes or zooms.
(function () {
  const page = (window.hollowmerlePage ??= {});
  const canvas = document.getElementById("screen");
  const frame = document.getElementById("frame");
  const reading = document.getElementById("reading");
  const field = document.getElementById("command");
  const viewButton = document.getElementById("view");
  const context = canvas.getContext("2d", { alpha: false });
  const width = 640, height = 400;
  const storedView = "hollowmerle-view";
  const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");
  const forcedColors = window.matchMedia("(forced-colors: active)");
  const main = document.querySelector("main");
  const storedScales = "hollowmerle-scales";

  let framePending = false;
  let blinkTimer = 0;
  let pinned = true;  // the reading view shows its newest text, and follows it

  page.view = "screen";
  page.framePending = () => framePending;

  // The height the page keeps for everything but the screen: the lines and buttons under it, as
  // laid out (fractions of a pixel and all), with their margins.
  function spareHeight() {
    let sum = 0;
    for (const element of main.children) {
      if (element === frame) continue;
      const style = getComputedStyle(element);
      if (style.display === "none" || style.position === "absolute") continue;
      sum += element.getBoundingClientRect().height + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
    }
    return sum;
  }

  // The screen's scale: the largest whole number of device pixels a pixel that fits the viewport,
  // or, when even one does not fit, the largest size that does. The sizes are the layout's own,
  // unrounded (a zoomed page is 853.33 CSS pixels wide, not 853), and what they lose to the layout's
  // 1/64 of a CSS pixel is allowed for.
  function screenScale() {
    const full = document.fullscreenElement === frame;
    const ratio = window.devicePixelRatio || 1;
    const viewport = document.documentElement.getBoundingClientRect();  // the layout viewport, however a phone zooms
    const across = viewport.width, down = viewport.height - (full ? 0 : spareHeight());
    const slack = ratio / 64;  // in device pixels
    const whole = Math.floor(Math.min((across * ratio + slack) / width, (down * ratio + slack) / height));
    return whole >= 1 ? { css: whole / ratio, whole: whole, smooth: false }
                      : { css: Math.max(0.05, Math.min(across / width, down / height)), whole: 0, smooth: true };
  }

  // The largest scale the screen view had in a window of this size in device pixels, this visit:
  // the browser's zoom changes the CSS pixels but not the window, so a smaller scale in the same
  // window is the zoom taking room from the screen.
  function bestScales() {
    try {
      return JSON.parse(sessionStorage.getItem(storedScales)) || {};
    } catch (e) {
      return {};  // storage turned off, or not ours
    }
  }
  function windowKey() {
    const ratio = window.devicePixelRatio || 1;
    const viewport = document.documentElement.getBoundingClientRect();
    return Math.round(viewport.width * ratio) + "x" + Math.round(viewport.height * ratio);
  }
  function noteScale(whole) {
    const best = bestScales();
    if ((best[windowKey()] || 0) >= whole) return;
    best[windowKey()] = whole;
    try { sessionStorage.setItem(storedScales, JSON.stringify(best)); } catch (e) { /* storage turned off */ }
  }

  function fit() {
    if (page.view !== "screen") return;
    const full = document.fullscreenElement === frame;
    const scale = screenScale();
    if (!scale.smooth && !full) noteScale(scale.whole);
    canvas.style.width = width * scale.css + "px";
    canvas.style.height = height * scale.css + "px";
    canvas.classList.toggle("smooth", scale.smooth);
    frame.style.width = full ? "100%" : "";
    frame.style.height = full ? "100%" : "";
  }
  page.fit = fit;

  // The screen suits the viewport when its characters would be at least 8 by 16 CSS pixels (a
  // game pixel a CSS pixel, or more), with the screen view's own lines under it, and it would be
  // no smaller on the monitor than it was in this window before the browser zoomed in.
  function screenReadable() {
    const shown = page.view;
    if (shown !== "screen") document.body.className = "screen-view";
    const scale = screenScale();
    if (shown !== "screen") document.body.className = shown + "-view";
    return !scale.smooth && scale.css >= 1 && scale.whole >= (bestScales()[windowKey()] || 0);
  }

  function storedChoice() {
    try {
      const stored = localStorage.getItem(storedView);
      if (stored === "screen" || stored === "reading") return stored;
    } catch (e) { /* storage turned off */ }
    return null;
  }

  // Shows the screen or the reading view; the player's choice is kept for the next visit.
  function showView(which, remember) {
    if (remember) {
      try { localStorage.setItem(storedView, which); } catch (e) { /* storage turned off */ }
    }
    if (which === page.view && document.body.className === which + "-view") return;
    page.view = which;
    document.body.className = which + "-view";
    viewButton.textContent = which === "screen" ? "Reading view" : "Screen view";
    // The transcript is in the tab order where it is shown (it scrolls by its keys there).
    reading.tabIndex = which === "reading" ? 0 : -1;
    if (which === "screen") {
      if (document.activeElement === reading) field.focus({ preventScroll: true });
      fit();
      requestFrame();
    } else {
      clearTimeout(blinkTimer);  // the hidden canvas blinks nothing
      showNewest(true);  // the view comes back at its newest text
      if (page.placeCaret) page.placeCaret();
    }
  }

  // The view the player chose, or else the one that suits the viewport as it is now; forced
  // colours would show the screen in the game's own colours, so they have the reading view.
  function chooseView() {
    showView(storedChoice() ?? (!forcedColors.matches && screenReadable() ? "screen" : "reading"), false);
  }

  page.switchView = () => showView(page.view === "screen" ? "reading" : "screen", true);

  page.toggleFullscreen = function () {
    const target = page.view === "screen" ? frame : document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (target.requestFullscreen) {
      target.requestFullscreen().catch(() => {});
    }
  };

  // The reading view scrolled to its newest text, unless the player scrolled back to read (new
  // text, `follow`, brings it back).
  function showNewest(follow) {
    if (follow === true) pinned = true;
    if (page.view === "reading" && pinned) reading.scrollTop = reading.scrollHeight;
  }
  page.showNewest = showNewest;
  reading.addEventListener("scroll", () => {
    if (page.view === "reading") pinned = reading.scrollTop + reading.clientHeight >= reading.scrollHeight - 2;
  }, { passive: true });

  // Scrolls the reading view from the keyboard: "up" and "down" by a page less a line, "start" to
  // its oldest text, "end" to its newest. False in the screen view, where the keys are the game's.
  page.scrollText = function (how) {
    if (page.view !== "reading") return false;
    const line = parseFloat(getComputedStyle(document.getElementById("log")).lineHeight) || 20;
    const step = Math.max(line, reading.clientHeight - line);
    if (how === "end") showNewest(true);
    else reading.scrollTop = how === "start" ? 0 : reading.scrollTop + (how === "up" ? -step : step);
    return true;
  };

  // Brings the command field into the part of the page a pinch zoom shows, as typing into a plain
  // field would (the page types for the field, so the browser does not).
  page.showField = function () {
    const zoom = window.visualViewport;
    if (!zoom || zoom.scale <= 1.01) return;
    const box = field.getBoundingClientRect();
    if (box.top < zoom.offsetTop || box.bottom > zoom.offsetTop + zoom.height ||
        box.left < zoom.offsetLeft || box.right > zoom.offsetLeft + zoom.width) {
      field.scrollIntoView({ block: "nearest", inline: "nearest" });
    }
  };

  // After the viewport changed: the view chosen again, the screen refitted, the newest text in sight.
  function relayout() {
    chooseView();
    fit();
    showNewest();
  }

  // Draws what changed, then keeps the cursor blinking while a line is read.
  function draw() {
    framePending = false;
    const module = page.module;
    if (!module || page.view !== "screen") return;
    const now = performance.now();
    if (module._hm_draw(now) === 1) {
      const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, module._hm_pixels(), width * height * 4);
      const top = module._hm_dirty_top(), bottom = module._hm_dirty_bottom();
      context.putImageData(new ImageData(pixels, width, height), 0, 0, 0, top, width, bottom - top);
      page.drawn(performance.now());
    }
    clearTimeout(blinkTimer);
    const delay = module._hm_blink_delay(now);
    blinkTimer = 0;
    if (delay >= 0 && !document.hidden) {
      page.probe.timers += 1;
      blinkTimer = setTimeout(requestFrame, delay);
    }
  }

  // The reading view draws no frames: the screen catches up in one when it is shown again.
  function requestFrame() {
    if (framePending || !page.module || page.view !== "screen") return;
    framePending = true;
    requestAnimationFrame(draw);
  }
  page.requestFrame = requestFrame;

  // The cursor stays lit and still while the player asks for reduced motion.
  function followMotion() {
    if (page.placeCaret) page.placeCaret();
    if (!page.module) return;
    page.module._hm_steady_cursor(reducedMotion.matches ? 1 : 0);
    requestFrame();
  }
  page.followMotion = followMotion;
  reducedMotion.addEventListener("change", followMotion);

  // Refits when the device pixels per CSS pixel change alone, as on moving to another monitor.
  function watchPixelRatio() {
    const query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    query.addEventListener("change", () => { relayout(); watchPixelRatio(); }, { once: true });
  }

  // A hidden page draws nothing and blinks nothing; shown again, it catches up in one frame.
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) clearTimeout(blinkTimer);
    else requestFrame();
  });

  window.addEventListener("resize", relayout);
  forcedColors.addEventListener("change", relayout);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", () => showNewest());
  new ResizeObserver(() => showNewest()).observe(reading);
  watchPixelRatio();
  document.addEventListener("fullscreenchange", fit);
  chooseView();
})();
