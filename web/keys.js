"use strict";
// The command field and the keys: key presses and the field's edits to the game, the field
// showing the line the game holds, taps, the touch buttons, and the way to the page's controls.
// The game's rules of keys are the console's: the page reports each key with the time the
// browser took it, and the module decides what to keep.
(function () {
  const page = (window.hollowmerlePage ??= {});
  const field = document.getElementById("command");
  const reading = document.getElementById("reading");

  let composing = false;
  let shown = "";  // what the field held when the page last set it or took the player's edit

  // Shortcuts the browser keeps: with Ctrl or the Command key, Alt with a letter or a named key,
  // reload and full screen; but never a key of the console's own actions (Ctrl+Break, Alt+Enter).
  // AltGr (Ctrl+Alt on some systems) types characters and is the game's.
  function browserKeeps(event) {
    if (page.module && actionOf(event) !== "") return false;
    const altGr = event.getModifierState && event.getModifierState("AltGraph");
    if (event.key === "F5" || event.key === "F11" || event.metaKey) return true;
    if (event.ctrlKey && !altGr) return true;
    if (event.altKey && !altGr) return [...event.key].length !== 1 || /^[a-z0-9]$/i.test(event.key);
    return false;
  }

  // Calls `call` with the text in the module's memory, as UTF-8 that ends with a NUL. The heap
  // holds it, not the stack, which a sleeping game still holds.
  function withText(text, call) {
    const module = page.module;
    const size = module.lengthBytesUTF8(text) + 1;
    const at = module._malloc(size);
    try {
      module.stringToUTF8(text, at, size);
      call(at);
    } finally {
      module._free(at);
    }
  }

  // The page's own action for a key press, as the console's one list of them says: "full
  // screen", "pause", "end", or "" for a key of the game's.
  function actionOf(event) {
    let action = "";
    withText(event.key, (at) => {
      action = page.module.UTF8ToString(page.module._hm_action(at, event.ctrlKey ? 1 : 0, event.altKey ? 1 : 0));
    });
    return action;
  }

  // One key for the game, a KeyboardEvent.key, taken by the browser at `time`; `stream` for a key
  // of an edit, which the console never drops.
  function press(key, stream, time) {
    if (page.module) withText(key, (at) => page.module._hm_key(at, stream ? 1 : 0, time));
  }

  // Text for the game, typed a key a character: a line break in it is Enter.
  function typeKeys(text, time) {
    if (text !== "" && page.module) withText(text, (at) => page.module._hm_text(at, time));
  }

  // Text that arrives as one piece: a paste, a drop, a soft keyboard's word, a touch button. At
  // a key wait the console takes its first line whole.
  function typePiece(text, time) {
    if (text !== "" && page.module) withText(text, (at) => page.module._hm_piece(at, time));
  }

  // Types what turns the field's text `before` into `after`: Backspace for each character after
  // what both begin with, then the rest of `after` as typed keys.
  function typeEdit(before, after, time) {
    let same = 0;
    while (same < before.length && same < after.length && before[same] === after[same]) same += 1;
    for (let erase = [...before.slice(same)].length; erase > 0; erase -= 1) press("Backspace", true, time);
    typeKeys(after.slice(same), time);
  }

  // A key or an edit is about to reach the game: the page notes it for its figures and keeps the
  // field in sight.
  function typing(event) {
    page.noteKey(event.timeStamp);
    page.showField();
    page.showNewest(true);  // typing again brings the newest text back
  }

  // The end of a run: any key, as the game's last screen says, or a tap plays again; `key` is
  // false for what is no key of its own (a held key's repeat, a modifier alone).
  function atTheEnd(key) {
    if (!page.probe?.ended) return false;
    if (key) page.playAgain();
    return true;
  }
  const notKeys = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Fn", "CapsLock", "NumLock",
                           "ScrollLock", "Dead", "Compose"]);

  // The keys of the reading view's transcript with the focus in the field (as in a terminal):
  // Shift with PageUp and PageDown scrolls it by a page, with Home and End to its start and end.
  const scrollKeys = { PageUp: "up", PageDown: "down", Home: "start", End: "end" };
  function scrollsText(event) {
    const how = event.shiftKey && !event.altKey && !event.ctrlKey && !event.metaKey && scrollKeys[event.key];
    return Boolean(how) && page.scrollText(how);
  }

  // The transcript itself has the focus: the browser scrolls it by its keys, Tab goes on to the
  // field and Shift+Tab to the buttons, Escape goes back to the field, and typing goes there too.
  // True when the key was the transcript's.
  const readingKeys = new Set(["PageUp", "PageDown", "Home", "End", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"]);
  function transcriptKey(event) {
    if (document.activeElement !== reading) return false;
    if (event.key === "Tab" || event.key === "Escape") {
      event.preventDefault();
      (event.key === "Tab" && event.shiftKey ? document.getElementById("view") : field).focus({ preventScroll: true });
      return true;
    }
    if (readingKeys.has(event.key) || notKeys.has(event.key) || browserKeeps(event)) return true;
    field.focus({ preventScroll: true });
    return false;
  }

  window.addEventListener("keydown", (event) => {
    // The page's buttons have the keyboard while they hold the focus; Escape goes back.
    if (document.activeElement instanceof HTMLButtonElement) {
      if (event.key === "Escape") {
        event.preventDefault();
        field.focus({ preventScroll: true });
      }
      return;
    }
    // An input method's or a soft keyboard's key: its text comes through the field's input events.
    if (event.isComposing || event.key === "Unidentified" || event.key === "Process" || event.keyCode === 229) return;
    if (transcriptKey(event) || browserKeeps(event)) return;
    // While the page loads, the field keeps what is typed, as any field would.
    if (!page.module) return;
    // Shift+Tab leaves the field for the transcript of the reading view, or the page's buttons;
    // Tab alone is the game's.
    if (event.key === "Tab" && event.shiftKey) {
      event.preventDefault();
      (page.view === "reading" ? reading : document.getElementById("view")).focus();
      return;
    }
    event.preventDefault();
    if (scrollsText(event)) return;
    const action = actionOf(event);
    if (action === "full screen") {
      if (!event.repeat) page.toggleFullscreen();
      return;
    }
    if (atTheEnd(!event.repeat && !notKeys.has(event.key))) return;
    typing(event);
    if (action === "end") page.module._hm_close();
    else if (action === "pause") page.module._hm_pause();
    else press(event.key, false, event.timeStamp);
  });

  // Text a soft keyboard, a paste or a drop puts in the field goes to the game, line breaks and
  // all; the field then shows the line the game holds. Edits that cannot be cancelled (and an
  // input method's composing) are left to the browser and typed from the difference they make.
  field.addEventListener("beforeinput", (event) => {
    if (event.isComposing || !event.cancelable || !event.inputType.startsWith("insert") ||
        event.inputType === "insertCompositionText" || event.inputType === "insertFromComposition") return;
    if (!page.module) return;  // loading: the field keeps it
    event.preventDefault();
    let text = event.data;
    if (text === null && event.dataTransfer) text = event.dataTransfer.getData("text/plain");
    if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") text = "\n";
    text = text || "";
    if (atTheEnd(text !== "")) return;
    typing(event);
    const value = field.value, start = field.selectionStart ?? value.length, end = field.selectionEnd ?? value.length;
    const after = value.slice(0, start) + text + value.slice(end);
    if ([...text].length > 1 && start === value.length) {
      typePiece(text, event.timeStamp);
    } else {
      typeEdit(value, after, event.timeStamp);
    }
    // Until the game echoes it, the field shows what the line will hold.
    field.value = shown = after.split(/\r\n|\r|\n/).pop();
  });

  // The browser changed the field itself: what changed goes to the game.
  function tookEdit(event) {
    if (composing || !page.module) return;
    if (page.probe.ended) {
      field.value = shown;
      return;
    }
    typing(event);
    typeEdit(shown, field.value, event.timeStamp);
    shown = field.value;
  }
  field.addEventListener("input", (event) => { if (!event.isComposing) tookEdit(event); });
  field.addEventListener("compositionstart", () => { composing = true; });
  // A composed character reaches the game once, when it is committed.
  field.addEventListener("compositionend", (event) => {
    composing = false;
    tookEdit(event);
  });

  // The field shows the line the game holds (its echo and erase), the caret at its end.
  page.mirrorLine = function (line) {
    if (composing) return;
    if (field.value !== line) field.value = line;
    shown = line;
    placeCaret();
  };

  // The steady caret of reduced motion, at the field's caret: after the text before it, less
  // what the field scrolled, inside the field.
  const caret = document.getElementById("caret");
  const measure = document.createElement("canvas").getContext("2d");
  function placeCaret() {
    if (getComputedStyle(caret).display === "none") return;
    const style = getComputedStyle(field);
    // From its parts: forced colours leave the field's `font` shorthand empty.
    measure.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(" ");
    measure.letterSpacing = style.letterSpacing === "normal" ? "0px" : style.letterSpacing;
    const before = field.value.slice(0, field.selectionEnd ?? field.value.length);
    const start = parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
    const end = field.clientWidth + parseFloat(style.borderLeftWidth) - caret.offsetWidth;
    caret.style.left = Math.min(end, start + measure.measureText(before).width - field.scrollLeft) + "px";
  }
  for (const name of ["focus", "input", "select", "keyup"]) field.addEventListener(name, placeCaret);
  window.addEventListener("resize", placeCaret);
  page.placeCaret = placeCaret;

  // What the player typed while the page loaded, kept by the field: typed once the run starts.
  page.typeWhatWaits = function () {
    const early = field.value;
    field.value = shown = "";
    typeKeys(early, -Infinity);
  };

  // A tap or a click that selects nothing, anywhere but on a control, puts the focus in the field,
  // which opens a soft keyboard; at a "press any key" wait it is the key, and at the end of a run
  // it plays again. A click that ends a selection leaves the selection and the focus alone.
  let downAt = null;  // where the pointer went down, to tell a click from the end of a drag
  document.addEventListener("pointerdown", (event) => { downAt = [event.clientX, event.clientY]; }, true);
  document.addEventListener("click", (event) => {
    if (event.target.closest("button, a")) return;
    const moved = downAt !== null && Math.hypot(event.clientX - downAt[0], event.clientY - downAt[1]) > 4;
    if ((moved || event.detail > 1) && window.getSelection().toString() !== "") return;  // it selected text
    field.focus({ preventScroll: true });
    if (atTheEnd(true) || !page.module || !page.probe.waiting() || page.module._hm_reading_line() === 1) return;
    typing(event);
    press("Enter", false, event.timeStamp);
  });

  // The touch buttons type their command as the player would, Enter and all, as one piece. They
  // never take the focus, so the soft keyboard stays as it was.
  document.getElementById("commands").addEventListener("pointerdown", (event) => {
    if (event.target.closest("button")) event.preventDefault();
  });
  document.getElementById("commands").addEventListener("click", (event) => {
    const button = event.target.closest("button");
    if (!button || !page.module || atTheEnd(false)) return;
    typing(event);
    typePiece(button.dataset.command + "\n", event.timeStamp);
  });

  document.getElementById("view").addEventListener("click", () => page.switchView());
  // A control clicked or tapped gives the focus back to the field; one worked from the keyboard keeps it.
  document.getElementById("controls").addEventListener("click", (event) => {
    if (event.detail > 0) field.focus({ preventScroll: true });
  });
})();
