"use strict";
// The transcript: the game's text as the terminal's stream prints it, in the role="log" region
// that screen readers hear, shown as prose in the reading view. Each line the stream prints is an
// element of its own, added once and never replaced, so nothing is read twice; the reading view
// joins the lines of a paragraph and keeps drawn blocks (the compass, the help's frame) whole.
(function () {
  const page = (window.hollowmerlePage ??= {});
  const log = document.getElementById("log");
  const keptLines = 400;  // the transcript keeps this many lines, the newest

  let lines = [];        // the elements of the kept lines, oldest first
  let openLine = null;   // the line still being typed (the prompt and its echo), and its text
  let openText = null;
  let block = null;      // the block the last line went into, and its kind
  let blockKind = "";
  let lastLength = 0;    // the length of the last line ended

  // How a line reads: "blank"; "drawn" (indented, or a rule or frame of repeated characters,
  // kept as it is in a fixed-width font); "prose", which may continue the paragraph before it;
  // or "alone" (a prompt, "Press any key"), a line of its own.
  function kindOf(text) {
    if (text === "") return "blank";
    if (/^\s|[-=]{3}|\s{3}/.test(text)) return "drawn";
    if (/^> |^Press an/.test(text)) return "alone";
    return /^[A-Za-z]/.test(text) ? "prose" : "alone";
  }

  // The game wraps its paragraphs near column 78 and never fills a line it ends a paragraph on
  // much past 60, so a prose line after a long prose line continues that paragraph.
  const wrappedLength = 60;

  // Starts a line of the stream: it joins the block before it when both are drawn, or both prose
  // and the line before was wrapped; otherwise it opens a block of its own. The lines of a
  // paragraph are apart by a space of the text, so a selection and the text read back keep the
  // words apart. A drawn line goes into the log whole, when it ends (drawnLine).
  function startLine(text) {
    const kind = kindOf(text);
    const joins = block !== null && kind === blockKind &&
                  (kind === "drawn" || (kind === "prose" && lastLength >= wrappedLength));
    if (!joins) {
      block = document.createElement("div");
      block.className = kind;
      blockKind = kind;
      log.appendChild(block);
    } else if (kind === "prose") {
      block.appendChild(document.createTextNode(" "));
    }
    openLine = document.createElement(kind === "prose" ? "span" : "div");
    openLine.className = "line";
    openText = document.createTextNode(text);
    if (kind !== "drawn") {
      openLine.appendChild(openText);
      block.appendChild(openLine);
      lines.push(openLine);
    }
  }

  // A drawn line as the reading view lays it out. Its text stays whole, for selections, copies
  // and screen readers, but unseen; what shows is drawn from it: each run of three or more of one
  // character a part that stretches and shrinks in proportion to its length, the rest kept as it
  // is, and an empty part that pads the line to the block's longest, so that the columns stay in line.
  function drawnLine(line, text) {
    const words = document.createElement("span");
    words.className = "text";
    words.appendChild(openText);
    const shown = document.createElement("span");
    shown.className = "shown";
    shown.setAttribute("aria-hidden", "true");
    for (const part of text.match(/(.)\1{2,}|(?:(?!(.)\2\2).)+/gsu) || []) {
      const span = document.createElement("span");
      span.dataset.text = part;
      const run = [...part].length >= 3 && new Set(part).size === 1;
      span.className = run ? "run" : "fixed";
      if (run) span.style.setProperty("--run", [...part].length);
      shown.appendChild(span);
    }
    const pad = document.createElement("span");
    pad.className = "pad";
    shown.appendChild(pad);
    line.style.setProperty("--length", [...text].length);
    line.append(words, shown);
  }

  function endLine() {
    if (openLine === null) startLine("");
    lastLength = openText.data.length;
    if (blockKind === "drawn") {
      // The block is as wide as its longest line.
      if (lastLength > (Number(block.style.getPropertyValue("--columns")) || 0)) {
        block.style.setProperty("--columns", lastLength);
      }
      drawnLine(openLine, openText.data);
      block.appendChild(openLine);
      lines.push(openLine);
    }
    openLine = openText = null;
  }

  // Drops the oldest lines past the kept number (with the space that joined the next to them),
  // and the blocks they leave empty.
  function trim() {
    while (lines.length > keptLines) {
      const line = lines.shift();
      const parent = line.parentNode;
      if (line.nextSibling && line.nextSibling.nodeType === Node.TEXT_NODE) line.nextSibling.remove();
      line.remove();
      if (parent.childElementCount === 0) parent.remove();
    }
  }

  // Adds the stream's text: lines to the end of the log, the echo of a typed line to its open
  // line (so it changes a line already read rather than adding one), "\b \b" as Backspace.
  // True when anything was added.
  page.addText = function (text) {
    let added = false;
    for (let at = 0; at < text.length;) {
      if (text.startsWith("\b \b", at)) {
        if (openText !== null) openText.data = [...openText.data].slice(0, -1).join("");
        at += 3;
      } else if (text[at] === "\n") {
        endLine();
        at += 1;
      } else {
        let end = at;
        while (end < text.length && text[end] !== "\n" && text[end] !== "\b") end += 1;
        if (end === at) end += 1;  // a lone "\b" is no erase; it shows as nothing
        const part = text.slice(at, end).replace(/\b/g, "");
        if (openLine === null) startLine(part);
        else openText.data += part;
        at = end;
      }
      added = true;
    }
    if (added) trim();
    return added;
  };

  // A new run: a blank line between runs, and no line left open.
  page.startRun = function () {
    if (openLine !== null && !openLine.isConnected) endLine();  // a drawn line the last run left open
    if (lines.length > 0) {
      startLine("");
      endLine();
    }
    openLine = openText = null;
  };

  // The transcript as plain text, its lines as the stream printed them.
  function plainText() {
    return lines.map((line) => line.textContent + "\n").join("");
  }

  // Copies the transcript to the clipboard; where the browser refuses, selects it for the player.
  document.getElementById("copy").addEventListener("click", () => {
    const selectAll = () => window.getSelection().selectAllChildren(log);
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(plainText()).catch(selectAll);
    } else {
      selectAll();
    }
  });

  // Saves the transcript as a text file the browser downloads.
  document.getElementById("save").addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([plainText()], { type: "text/plain;charset=utf-8" }));
    link.download = "hollowmerle-cave.txt";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  });
})();
