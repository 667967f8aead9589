// Browser side of the web framework: turns clicks, key-ups and item choices into posts of the
// page's form (through htmx, whose answers carry out-of-band swaps), runs the controls'
// own scripts first (a click script returning false stops the click), switches tabs and
// expands tree items without asking the server, keeps keyboard users able to do everything,
// and covers the page while an event is under way.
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

  // A row's element id is "<tree id>-<item id>-r".
  function itemId(tree, row) {
    return row.id.slice(tree.id.length + 1, -2);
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
    if (!f) return;
    var values = { _ctl: ctl, _kind: kind, _arg: arg || "" };
    var trees = f.querySelectorAll("[data-zam-tree]");
    for (var i = 0; i < trees.length; i++) values[trees[i].id] = expandedIds(trees[i]);
    var lock = !async && f.getAttribute("data-lock") === "1";
    if (lock) showLock(true);
    pending++;
    document.body.setAttribute("data-zam-pending", String(pending));
    var done = function () {
      pending--;
      document.body.setAttribute("data-zam-pending", String(pending));
      if (lock) showLock(false);
    };
    htmx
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

  function visibleRows(tree) {
    var all = tree.querySelectorAll(".zam-item");
    var out = [];
    for (var i = 0; i < all.length; i++) if (all[i].offsetParent !== null) out.push(all[i]);
    return out;
  }

  function setActive(tree, row) {
    var old = tree.querySelector(".zam-active");
    if (old) old.classList.remove("zam-active");
    if (!row) return;
    row.classList.add("zam-active");
    tree.setAttribute("aria-activedescendant", row.id);
    row.scrollIntoView({ block: "nearest" });
  }

  function activeRow(tree) {
    var id = tree.getAttribute("aria-activedescendant");
    var row = id && document.getElementById(id);
    return row || tree.querySelector(".zam-sel") || tree.querySelector(".zam-item");
  }

  function chooseItem(tree, row) {
    setActive(tree, row);
    if (tree.getAttribute("data-zam-ev") === "item")
      post(tree.id, "item", itemId(tree, row), false);
  }

  function treeKey(tree, e) {
    var row = activeRow(tree);
    if (!row) return;
    var rows, i;
    switch (e.key) {
      case "ArrowDown":
      case "ArrowUp":
        rows = visibleRows(tree);
        i = rows.indexOf(row) + (e.key === "ArrowDown" ? 1 : -1);
        if (i >= 0 && i < rows.length) setActive(tree, rows[i]);
        break;
      case "ArrowRight":
        setExpanded(row, true);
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
      case " ":
        chooseItem(tree, row);
        break;
      default:
        return;
    }
    e.preventDefault();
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
        setExpanded(row, row.getAttribute("aria-expanded") !== "true");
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
