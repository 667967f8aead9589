// Browser side of the web framework: turns clicks, key-ups and item choices into posts of the
// page's form (through htmx, whose answers carry out-of-band swaps), runs the controls'
// own scripts first (a click script returning false stops the click), switches tabs and
// collapses tree items without asking the server (expanding asks it for the children the
// page has not got), keeps keyboard users able to do everything, and covers the page while
// an event is under way.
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

  var pending = 0;
  function post(ctl, kind, arg, async) {
    var f = form();
    if (!f) return Promise.resolve();
    var values = { _ctl: ctl, _kind: kind, _arg: arg || "" };
    var trees = f.querySelectorAll("[data-zam-tree]");
    for (var i = 0; i < trees.length; i++) values[trees[i].id] = expandedIds(trees[i]);
    var lock = !async && f.getAttribute("data-lock") === "1";
    if (lock) showLock(true);
    pending++;
    document.body.setAttribute("data-zam-pending", String(pending));
    var done = function () {
      restoreActive();
      pending--;
      document.body.setAttribute("data-zam-pending", String(pending));
      if (lock) showLock(false);
    };
    return htmx
      .ajax("POST", f.getAttribute("action"), { source: f, values: values, swap: "none" })
      .then(done, done);
  }
  zam.post = post;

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

  function chooseItem(tree, row) {
    setActive(tree, row);
    if (tree.getAttribute("data-zam-ev") === "item")
      post(tree.id, "item", itemId(tree, row), false);
  }

  function treeKey(tree, e) {
    var keys = ["ArrowDown", "ArrowUp", "ArrowRight", "ArrowLeft", "Enter", " "];
    if (keys.indexOf(e.key) < 0) return;
    e.preventDefault();
    var key = e.key;
    var busy = loading.get(tree);
    if (busy) {
      var next = busy.then(function () {
        treeKeyNow(tree, key);
      });
      loading.set(tree, next);
      next.then(function () {
        if (loading.get(tree) === next) loading.delete(tree);
      });
    } else treeKeyNow(tree, key);
  }

  function treeKeyNow(tree, key) {
    var row = activeRow(tree);
    if (!row) return;
    var rows, i;
    switch (key) {
      case "ArrowDown":
      case "ArrowUp":
        rows = visibleRows(tree);
        i = rows.indexOf(row) + (key === "ArrowDown" ? 1 : -1);
        if (i >= 0 && i < rows.length) setActive(tree, rows[i]);
        break;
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
    var input = tabs.querySelector(":scope > input[type=hidden]");
    if (input) input.value = tab.getAttribute("data-zam-page");
    tab.focus();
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
    if (t instanceof HTMLInputElement && e.key === "Enter") {
      e.preventDefault();  // a page never submits itself
      if (t.hasAttribute("data-zam-submit")) post(t.name, "submit", "", false);
    }
  });

  document.addEventListener("submit", function (e) {
    e.preventDefault();
  });

  document.addEventListener("DOMContentLoaded", function () {
    showLock(false);
    document.body.setAttribute("data-zam-ready", "1");
  });
})();
