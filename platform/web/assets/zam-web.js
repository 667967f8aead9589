// Browser side of the web framework: turns clicks, key-ups and item choices into posts of the
// page's form (through htmx, whose answers carry out-of-band swaps), runs the controls'
// own scripts first (a click script returning false stops the click), switches tabs and
// collapses tree items without asking the server (expanding asks it for the children the
// page has not got, scrolling for the rows it has not got), keeps keyboard users able to do
// everything, and covers the page while an event is under way. For keyboard and screen-reader
// users it puts the focus where the work is (a form's first field when it opens, the control
// that opened another form when that one closes) and makes Escape press a dialog's Cancel.
(function () {
  "use strict";
  var scripts = {};
  var zam = (window.zam = {
    // Registers a control's browser-side script (see TIWScriptEvents).
    on: function (id, event, fn) {
      (scripts[id] = scripts[id] || {})[event] = fn;
    },
  });

  function form() {
    return document.getElementById("zam-form");
  }

  function showLock(on) {
    var lock = document.getElementById("zam-lock");
    if (lock) lock.hidden = !on;
    document.body.classList.toggle("zam-busy", on);
  }

  function runScript(elt, name, event) {
    var fn = scripts[elt.id] && scripts[elt.id][name];
    if (!fn) return true;
    return fn.call(elt, event) !== false;
  }

  // A row stands in its item's element, whose id is "<tree id>-<item id>".
  function itemId(tree, row) {
    return row.parentElement.id.slice(tree.id.length + 1);
  }

  function expandedIds(tree) {
    var rows = tree.querySelectorAll('.zam-item[aria-expanded="true"]');
    var ids = [];
    for (var i = 0; i < rows.length; i++) ids.push(itemId(tree, rows[i]));
    return ids.join(",");
  }

  // ---- focus

  function shown(elt) {
    return !!elt && elt.getClientRects().length > 0 && !elt.closest("[hidden]");
  }

  function focusable(elt) {
    return shown(elt) && !elt.disabled && !elt.closest("fieldset[disabled]");
  }

  // Where the focus of a form is kept: per session (the token) and form, so that a form
  // shown again finds the control it had.
  function focusKey() {
    var f = form();
    var id = f && f.querySelector("input[name=_form]");
    var token = f && f.querySelector("input[name=_csrf]");
    return id && token ? "zam-focus:" + token.value + ":" + id.value : null;
  }

  function rememberFocus(fallbackId) {
    var key = focusKey();
    if (!key) return;
    var a = document.activeElement;
    var id = a && a !== document.body && a.id ? a.id : fallbackId;
    try {
      if (id) sessionStorage.setItem(key, id);
    } catch (e) {
      // storage refused (private mode): the focus is not kept across forms
    }
  }

  function keptFocus() {
    var key = focusKey();
    try {
      return key ? sessionStorage.getItem(key) : null;
    } catch (e) {
      return null;
    }
  }

  // The first field or tree of `scope`; failing that its first button outside the banner;
  // failing that the form's heading.
  function focusFirst(scope, options) {
    scope = scope || document.getElementById("zam-main");
    if (!scope) return;
    var fields = scope.querySelectorAll(
      "input:not([type=hidden]):not([readonly]), select, textarea, [data-zam-tree]"
    );
    for (var i = 0; i < fields.length; i++) {
      if (focusable(fields[i]) && !fields[i].classList.contains("zam-disabled")) {
        fields[i].focus(options);
        return;
      }
    }
    var buttons = scope.querySelectorAll("button:not(.zam-tab)");
    for (var j = 0; j < buttons.length; j++) {
      if (focusable(buttons[j]) && !buttons[j].closest(".zam-top")) {
        buttons[j].focus(options);
        return;
      }
    }
    var h = scope.querySelector("h1");
    if (h) {
      h.tabIndex = -1;
      h.focus(options);
    }
  }

  function placeFocus() {
    var kept = document.getElementById(keptFocus() || "");
    if (kept && focusable(kept)) kept.focus();
    else focusFirst();
  }

  // An answer that disabled, hid or replaced the focused control leaves the focus nowhere:
  // it goes back to that control if it can take it, else to the first field of its tab
  // page (or of the form), without scrolling the page away from where the user was.
  function mendFocus(beforeId) {
    var a = document.activeElement;
    if (a && a !== document.body && document.contains(a)) return;
    var before = beforeId && document.getElementById(beforeId);
    var still = { preventScroll: true };
    if (before && focusable(before)) return before.focus(still);
    var panel = null;
    var panels = document.querySelectorAll("#zam-main [role=tabpanel]:not([hidden])");
    for (var i = 0; i < panels.length; i++) if (shown(panels[i])) panel = panels[i];
    focusFirst(panel, still);
  }

  var pending = 0;
  var idleWaiters = [];  // resolved once no request is under way
  function whenIdle() {
    if (pending === 0) return Promise.resolve();
    return new Promise(function (resolve) {
      idleWaiters.push(resolve);
    });
  }
  function post(ctl, kind, arg, async) {
    var f = form();
    if (!f) return Promise.resolve();
    var focusedBefore = document.activeElement && document.activeElement.id;
    if (!async) rememberFocus(ctl);
    var values = { _ctl: ctl, _kind: kind, _arg: arg || "" };
    var trees = f.querySelectorAll("[data-zam-tree]");
    for (var i = 0; i < trees.length; i++) values[trees[i].id] = expandedIds(trees[i]);
    var lock = !async && f.getAttribute("data-lock") === "1";
    if (lock) showLock(true);
    pending++;
    document.body.setAttribute("data-zam-pending", String(pending));
    var done = function () {
      restoreActive();
      if (!async) mendFocus(focusedBefore);
      // An answer may have left a block of rows in view; asked for once htmx is done with
      // this request.
      setTimeout(fillViews, 0);
      reveal();
      pending--;
      document.body.setAttribute("data-zam-pending", String(pending));
      if (lock) showLock(false);
      if (pending === 0) {
        var waiters = idleWaiters;
        idleWaiters = [];
        for (var w = 0; w < waiters.length; w++) waiters[w]();
      }
    };
    return htmx
      .ajax("POST", f.getAttribute("action"), { source: f, values: values, swap: "none" })
      .then(done, done);
  }
  zam.post = post;

  // An element the answer asks to be brought into view (data-zam-reveal: its id), once.
  function reveal() {
    var asks = document.querySelectorAll("[data-zam-reveal]");
    for (var i = 0; i < asks.length; i++) {
      var target = document.getElementById(asks[i].getAttribute("data-zam-reveal"));
      asks[i].removeAttribute("data-zam-reveal");
      if (target) target.scrollIntoView({ block: "nearest" });
    }
  }

  // ---- trees

  function rowOf(elt) {
    return elt.closest ? elt.closest(".zam-item") : null;
  }

  function setExpanded(row, open) {
    if (!row.hasAttribute("aria-expanded")) return;
    row.setAttribute("aria-expanded", open ? "true" : "false");
    var img = row.querySelector("img[data-open]");
    if (img) img.src = img.getAttribute(open ? "data-open" : "data-closed");
  }

  // Opens a branch; the page holds the children of expanded items only, so a branch opened
  // for the first time asks the server for them.
  function expand(tree, row) {
    if (row.getAttribute("aria-expanded") !== "false") return;
    var loaded = !!row.nextElementSibling;
    // A disabled tree sends no events: its unloaded branches stay closed.
    if (!loaded && tree.classList.contains("zam-disabled")) return;
    setExpanded(row, true);
    if (!loaded) {
      var p = post(tree.id, "expand", itemId(tree, row), true);
      loading.set(tree, p);
      p.then(function () {
        if (loading.get(tree) === p) loading.delete(tree);
      });
    }
  }
  // Per tree: the last load of children under way; keys wait for it, so that a key pressed
  // right after opening a branch sees its children.
  var loading = new WeakMap();

  function visibleRows(tree) {
    var all = tree.querySelectorAll(".zam-item");
    var out = [];
    for (var i = 0; i < all.length; i++) if (all[i].offsetParent !== null) out.push(all[i]);
    return out;
  }

  // Rows carry no id of their own: the active one gets "<item element id>-r" for
  // aria-activedescendant, again after an answer replaced it.
  function markActive(tree, row) {
    row.id = row.parentElement.id + "-r";
    row.classList.add("zam-active");
    tree.setAttribute("aria-activedescendant", row.id);
  }

  function setActive(tree, row) {
    var old = tree.querySelector(".zam-active");
    if (old) {
      old.classList.remove("zam-active");
      old.removeAttribute("id");
    }
    if (!row) return;
    markActive(tree, row);
    row.scrollIntoView({ block: "nearest" });
  }

  function activeRow(tree) {
    var id = tree.getAttribute("aria-activedescendant");
    var li = id && document.getElementById(id.slice(0, -2));
    var row = li && li.querySelector(":scope > .zam-item");
    return row || tree.querySelector(".zam-sel") || tree.querySelector(".zam-item");
  }

  function restoreActive() {
    var trees = document.querySelectorAll("[data-zam-tree][aria-activedescendant]");
    for (var i = 0; i < trees.length; i++) {
      var id = trees[i].getAttribute("aria-activedescendant");
      if (document.getElementById(id)) continue;
      var li = document.getElementById(id.slice(0, -2));
      var row = li && li.querySelector(":scope > .zam-item");
      if (row) markActive(trees[i], row);
      else trees[i].removeAttribute("aria-activedescendant");
    }
  }

  // ---- windowed trees: the page holds runs of the top-level rows; each stretch between two
  // runs stands as an empty block of its height in the list (li.zam-gap, data-zam-gap: how many
  // rows), and the rows after the last run as one after the list ("<tree id>-more",
  // data-zam-more). As a block comes into view, or a key moves onto it, the server is asked for
  // the rows that fill it, by their positions among the top-level rows.

  function moreBlock(tree) {
    var more = document.getElementById(tree.id + "-more");
    return more && !more.hidden && Number(more.getAttribute("data-zam-more")) > 0 ? more : null;
  }

  function blockRows(elt) {
    return Number(elt.getAttribute(elt.classList.contains("zam-gap") ? "data-zam-gap" : "data-zam-more")) || 0;
  }

  // The tree's blocks in order, each with the positions it stands for ({elt, from, to}); .total:
  // how many top-level rows the tree has.
  function blocks(tree) {
    var out = [];
    var pos = 0;
    var list = document.getElementById(tree.id + "-c");
    for (var li = list && list.firstElementChild; li; li = li.nextElementSibling) {
      if (!li.classList.contains("zam-gap")) {
        pos++;
        continue;
      }
      var n = blockRows(li);
      out.push({ elt: li, from: pos, to: pos + n });
      pos += n;
    }
    var more = moreBlock(tree);
    if (more) {
      out.push({ elt: more, from: pos, to: pos + blockRows(more) });
      pos += blockRows(more);
    }
    out.total = pos;
    return out;
  }

  // The top-level element a row stands in, and its position.
  function topItem(tree, row) {
    var li = row.parentElement;
    while (li.parentElement && li.parentElement.id !== tree.id + "-c") li = li.parentElement.closest("li");
    return li;
  }

  function topPos(li) {
    var pos = 0;
    for (var e = li.parentElement.firstElementChild; e && e !== li; e = e.nextElementSibling)
      pos += e.classList.contains("zam-gap") ? blockRows(e) : 1;
    return pos;
  }

  // The part of from..to-1 that blocks stand for, or null when the page has all those rows.
  function lacking(tree, from, to) {
    var bs = blocks(tree);
    var lo = Infinity;
    var hi = -Infinity;
    for (var i = 0; i < bs.length; i++) {
      if (bs[i].to <= from || bs[i].from >= to) continue;
      lo = Math.min(lo, Math.max(from, bs[i].from));
      hi = Math.max(hi, Math.min(to, bs[i].to));
    }
    return lo < hi ? { from: lo, to: hi } : null;
  }

  function rowHeight(tree) {
    var row = tree.querySelector(".zam-item");
    var h = row ? row.getBoundingClientRect().height : 0;
    if (h > 0) tree.style.setProperty("--zam-rowh", h + "px");
    return h > 0 ? h : 18;
  }

  // Asks for the top-level rows from..to-1 the page lacks; resolves once the answer is in.
  var rowLoads = new WeakMap();  // per tree: the request for rows under way
  function loadRows(tree, from, to) {
    var busy = rowLoads.get(tree);
    if (busy)
      return busy.then(function () {
        return loadRows(tree, from, to);
      });
    // A disabled tree sends no events; the server gives it all its rows.
    if (tree.classList.contains("zam-disabled")) return Promise.resolve();
    // An answer under way may bring the rows (a highlight brings those around it): asking
    // for rows the server has sent makes it send the whole list again.
    if (pending > 0)
      return whenIdle().then(function () {
        return loadRows(tree, from, to);
      });
    var need = lacking(tree, from, to);
    if (!need) return Promise.resolve();
    var p = post(tree.id, "more", need.from + "-" + need.to, true).then(function () {
      if (rowLoads.get(tree) === p) rowLoads.delete(tree);
    });
    rowLoads.set(tree, p);
    return p;
  }

  // Fills what of the blocks is in view (and a screenful either side), a hundred rows at
  // least at a time.
  function fillView(tree) {
    if (tree.offsetParent === null || rowLoads.get(tree)) return;
    if (tree.classList.contains("zam-disabled")) return;
    var bs = blocks(tree);
    if (!bs.length) return;
    var h = rowHeight(tree);
    var box = tree.getBoundingClientRect();
    var top = box.top - tree.clientHeight;
    var bottom = box.bottom + tree.clientHeight;
    for (var i = 0; i < bs.length; i++) {
      var r = bs[i].elt.getBoundingClientRect();
      if (r.height === 0 || r.bottom <= top || r.top >= bottom) continue;
      var from = bs[i].from + Math.max(0, Math.floor((top - r.top) / h));
      var to = Math.min(bs[i].to, bs[i].from + Math.ceil((bottom - r.top) / h));
      if (to - from < 100) {
        // Going down the block fills from its top; coming up into it, from its bottom.
        if (r.top >= box.top) to = Math.min(bs[i].to, from + 100);
        else from = Math.max(bs[i].from, to - 100);
      }
      var asked = lacking(tree, from, to);
      return loadRows(tree, from, to).then(function () {
        // Again for what is still in view, unless the answer brought nothing (a request
        // htmx dropped for another under way): the next scroll or answer tries again.
        var still = lacking(tree, from, to);
        if (!still || !asked || still.from !== asked.from || still.to !== asked.to) fillView(tree);
      });
    }
  }

  function fillViews() {
    var trees = document.querySelectorAll("[data-zam-tree]");
    for (var i = 0; i < trees.length; i++) fillView(trees[i]);
  }

  var fillQueued = false;
  document.addEventListener(
    "scroll",
    function (e) {
      var t = e.target;
      if (!(t instanceof Element) || !t.matches("[data-zam-tree]") || fillQueued) return;
      fillQueued = true;
      requestAnimationFrame(function () {
        fillQueued = false;
        fillView(t);
      });
    },
    true
  );

  function chooseItem(tree, row) {
    setActive(tree, row);
    if (tree.getAttribute("data-zam-ev") === "item")
      post(tree.id, "item", itemId(tree, row), false);
  }

  var typed = new WeakMap();  // per tree: {text, at} of the type-ahead under way

  function treeKey(tree, e) {
    var keys = ["ArrowDown", "ArrowUp", "ArrowRight", "ArrowLeft", "Enter", " ", "Home", "End",
      "PageDown", "PageUp"];
    var letter = e.key.length === 1 && e.key !== " " && !e.ctrlKey && !e.metaKey && !e.altKey;
    if (keys.indexOf(e.key) < 0 && !letter) return;
    e.preventDefault();
    var key = e.key;
    if (letter) {
      var last = typed.get(tree);
      var now = Date.now();
      var text = (last && now - last.at < 800 ? last.text : "") + key.toLowerCase();
      typed.set(tree, { text: text, at: now });
      key = { typeAhead: text };
    } else {
      typed.delete(tree);  // any other key starts the next name afresh
    }
    var busy = loading.get(tree) || rowLoads.get(tree);
    if (busy) {
      var next = busy.then(function () {
        return treeKeyNow(tree, key);
      });
      loading.set(tree, next);
      next.then(function () {
        if (loading.get(tree) === next) loading.delete(tree);
      });
    } else treeKeyNow(tree, key);
  }

  function caption(row) {
    var cap = row.querySelector(".zam-cap");
    return (cap ? cap.textContent : "").toLowerCase();
  }

  // The first shown row after the active one whose caption starts with text, going round;
  // rows not in the page yet are fetched first when none of those in it matches.
  function typeAhead(tree, row, text, fetched) {
    var rows = visibleRows(tree);
    var from = rows.indexOf(row);
    var start = text.length > 1 ? from : from + 1;
    for (var k = 0; k < rows.length; k++) {
      var r = rows[(start + k + rows.length) % rows.length];
      if (caption(r).indexOf(text) === 0) return setActive(tree, r);
    }
    if (!fetched && blocks(tree).length) {
      // The server finds the next match among the rows the page lacks and sends those
      // around it, not every row.
      var top = row && topItem(tree, row);
      var at = top ? topPos(top) + (text.length > 1 ? 0 : 1) : 0;
      // Keys typed meanwhile wait for this: they go on from the row it finds.
      var p = post(tree.id, "seek", at + ":" + text, true).then(function () {
        if (rowLoads.get(tree) === p) rowLoads.delete(tree);
        typeAhead(tree, activeRow(tree), text, true);
      });
      rowLoads.set(tree, p);
      return p;
    }
  }

  // Moves by `step` shown rows (a page: as many as the box shows), fetching rows first when
  // the move goes onto a block.
  function moveBy(tree, row, step) {
    var p = topPos(topItem(tree, row));
    var from = step > 0 ? p + 1 : Math.max(0, p + step - 100);
    var to = step > 0 ? p + step + 100 : p;
    var go = function () {
      var rows = visibleRows(tree);
      var at = rows.indexOf(row);
      if (at < 0) at = rows.indexOf(activeRow(tree));
      var i = Math.max(0, Math.min(rows.length - 1, at + step));
      if (rows.length) setActive(tree, rows[i]);
    };
    // Only a move onto a block waits; it brings a hundred rows more on its way.
    if (!lacking(tree, step > 0 ? p + 1 : p + step, step > 0 ? p + step + 1 : p)) return go();
    return loadRows(tree, from, to).then(go);
  }

  function pageRows(tree) {
    return Math.max(1, Math.floor(tree.clientHeight / rowHeight(tree)) - 1);
  }

  function treeKeyNow(tree, key) {
    var row = activeRow(tree);
    if (!row) return;
    if (key.typeAhead) return typeAhead(tree, row, key.typeAhead, false);
    switch (key) {
      case "Home":
        var first = function () {
          var rows = visibleRows(tree);
          if (rows.length) setActive(tree, rows[0]);
        };
        return lacking(tree, 0, 1) ? loadRows(tree, 0, 100).then(first) : first();
      case "End":
        // The last page of rows only: a block stands for those before it.
        var total = blocks(tree).total;
        return loadRows(tree, Math.max(0, total - Math.max(100, 2 * pageRows(tree))), total).then(function () {
          var all = visibleRows(tree);
          if (all.length) setActive(tree, all[all.length - 1]);
        });
      case "PageDown":
        return moveBy(tree, row, pageRows(tree));
      case "PageUp":
        return moveBy(tree, row, -pageRows(tree));
      case "ArrowDown":
        return moveBy(tree, row, 1);
      case "ArrowUp":
        return moveBy(tree, row, -1);
      case "ArrowRight":
        expand(tree, row);
        setActive(tree, row);
        break;
      case "ArrowLeft":
        if (row.getAttribute("aria-expanded") === "true") setExpanded(row, false);
        else {
          var parentLi = row.parentElement.parentElement.closest("li");
          if (parentLi) setActive(tree, parentLi.querySelector(".zam-item"));
        }
        break;
      case "Enter":
        expand(tree, row);
        chooseItem(tree, row);
        break;
      case " ":
        chooseItem(tree, row);
        break;
    }
  }

  // ---- tabs

  function chooseTab(tab) {
    var tabs = tab.closest("[data-zam-tabs]");
    var buttons = tabs.querySelectorAll(":scope > .zam-tabbar > .zam-tab");
    for (var i = 0; i < buttons.length; i++) {
      var b = buttons[i];
      var on = b === tab;
      b.setAttribute("aria-selected", on ? "true" : "false");
      b.tabIndex = on ? 0 : -1;
      b.setAttribute("style", b.getAttribute(on ? "data-on-style" : "data-off-style") || "");
      var panel = document.getElementById(b.getAttribute("aria-controls"));
      if (panel) panel.hidden = !on;
    }
    fillViews();  // a tree on the page just shown may have room for more rows
    var input = tabs.querySelector(":scope > input[type=hidden]");
    if (input) input.value = tab.getAttribute("data-zam-page");
    tab.focus();
    // A page brought up to date only while in view asks for what changed meanwhile.
    if (tab.hasAttribute("data-zam-tell")) post(tabs.id, "tab", tab.getAttribute("data-zam-page"), true);
  }

  // ---- wiring

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!(t instanceof Element)) return;
    var tab = t.closest(".zam-tab");
    if (tab) return chooseTab(tab);
    var row = rowOf(t);
    if (row) {
      var tree = row.closest("[data-zam-tree]");
      if (t.classList.contains("zam-exp")) {
        if (row.getAttribute("aria-expanded") === "true") setExpanded(row, false);
        else expand(tree, row);
        setActive(tree, row);
        return;
      }
      if (!tree.classList.contains("zam-disabled")) chooseItem(tree, row);
      return;
    }
    var src = t.closest("[data-zam-ev=click]");
    if (!src || src.disabled) return;
    if (!runScript(src, "onclick", e)) return;
    post(src.id, "click", "", false);
  });

  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!(t instanceof Element)) return;
    var root = t.closest("[data-zam-change]");
    if (!root || !root.getAttribute("data-zam-change")) return;
    if (!runScript(root, "onclick", e)) return;
    post(root.id, root.getAttribute("data-zam-change"), "", false);
  });

  var timers = new WeakMap();
  var lastValue = new WeakMap();
  document.addEventListener("keyup", function (e) {
    var t = e.target;
    if (!(t instanceof HTMLInputElement) || !t.hasAttribute("data-zam-keyup")) return;
    if (e.key === "Enter") return;
    clearTimeout(timers.get(t));
    timers.set(
      t,
      setTimeout(function () {
        var before = lastValue.has(t) ? lastValue.get(t) : t.defaultValue;
        if (before === t.value) return;
        lastValue.set(t, t.value);
        post(t.name, "keyup", e.key, true);
      }, 150)
    );
  });

  document.addEventListener("keydown", function (e) {
    var t = e.target;
    if (!(t instanceof Element)) return;
    if (t.matches("[data-zam-tree]")) return treeKey(t, e);
    if (t.matches(".zam-tab") && (e.key === "ArrowRight" || e.key === "ArrowLeft")) {
      var bar = t.parentElement.querySelectorAll(".zam-tab");
      var list = Array.prototype.slice.call(bar);
      var i = list.indexOf(t) + (e.key === "ArrowRight" ? 1 : -1);
      if (i >= 0 && i < list.length) chooseTab(list[i]);
      e.preventDefault();
      return;
    }
    if (t instanceof HTMLInputElement && e.key === "Escape" && t.hasAttribute("data-zam-escape")) {
      if (t.value === "") return;
      e.preventDefault();
      t.value = "";
      clearTimeout(timers.get(t));
      lastValue.set(t, "");
      if (t.hasAttribute("data-zam-keyup")) post(t.name, "keyup", "Escape", true);
      return;
    }
    if (t instanceof HTMLInputElement && e.key === "Enter") {
      e.preventDefault();  // a page never submits itself
      if (t.hasAttribute("data-zam-submit")) post(t.name, "submit", "", false);
    }
  });

  // Escape presses the page's Cancel button, unless something else took the key (a find
  // box clearing itself).
  document.addEventListener("keydown", function (e) {
    if (e.key !== "Escape" || e.defaultPrevented || e.repeat) return;
    var buttons = document.querySelectorAll("#zam-main [data-zam-cancel]");
    for (var i = 0; i < buttons.length; i++) {
      if (focusable(buttons[i])) {
        e.preventDefault();
        buttons[i].focus();
        buttons[i].click();
        return;
      }
    }
  });

  document.addEventListener("submit", function (e) {
    e.preventDefault();
  });

  // ---- pushes: a page whose form hears of others' changes keeps one event stream open. The
  // stream only says that changes wait; they are fetched as an event, so that they come in
  // order with the answers to this page's own clicks, and nothing the person has typed,
  // chosen or scrolled is touched. EventSource reconnects by itself after a drop, and the
  // server then says at once whether anything changed meanwhile.
  var pushing = false;
  var pushAgain = false;
  function fetchPushed() {
    if (pushing) {
      pushAgain = true;
      return;
    }
    pushing = true;
    post("", "push", "", true).then(function () {
      pushing = false;
      if (pushAgain) {
        pushAgain = false;
        fetchPushed();
      }
    });
  }

  function listen() {
    var f = form();
    var path = f && f.getAttribute("data-zam-push");
    var token = f && f.querySelector("input[name=_csrf]");
    if (!path || !token || !window.EventSource) return;
    var stream = new EventSource(path + "?_csrf=" + encodeURIComponent(token.value));
    zam.stream = stream;
    stream.addEventListener("push", fetchPushed);
    // A newer page of this session listens instead: this one stops (and does not reconnect).
    stream.addEventListener("replaced", function () {
      stream.close();
    });
  }

  document.addEventListener("DOMContentLoaded", function () {
    showLock(false);
    fillViews();
    placeFocus();
    listen();
    document.body.setAttribute("data-zam-ready", "1");
  });
})();
