#include "platform/forms/TerminalModalHost.h"

#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/TreeView.h"

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

bool IsIndexPath(const std::string& path) {
  if (path.empty()) return false;
  for (char c : path)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  return true;
}

void PrintNodes(std::ostream& out, const TTreeView& tree, const TTreeNode* first, int depth) {
  for (const TTreeNode* n = first; n; n = n->GetNextSibling()) {
    std::string path = NodePath(*n);
    out << "      " << (n->Selected() ? '*' : ' ') << ' ' << std::left << std::setw(8) << path
        << std::string(static_cast<size_t>(depth) * 2, ' ') << n->Text();
    if (n->ImageIndex() >= 0) out << "  (image " << n->ImageIndex() << ')';
    out << '\n';
    PrintNodes(out, tree, n->GetFirstChild(), depth + 1);
  }
}

std::string Flags(const TControl& c) {
  return c.Enabled() ? "" : "  (disabled)";
}

}  // namespace

TTreeNode* FindNodeByPath(const TTreeView& tree, const std::string& path) {
  if (path.empty()) return nullptr;
  TTreeNode* node = nullptr;
  if (IsIndexPath(path)) {
    for (const std::string& part : Split(path, '.')) {
      if (part.empty()) return nullptr;
      const int64_t pos = StrToIntDef(part, 0);
      TTreeNode* n = node ? node->GetFirstChild() : tree.Items().GetFirstNode();
      for (int64_t i = 1; n && i < pos; ++i) n = n->GetNextSibling();
      if (pos < 1 || !n) return nullptr;
      node = n;
    }
    return node;
  }
  for (const std::string& part : Split(path, '/')) {
    TTreeNode* n = node ? node->GetFirstChild() : tree.Items().GetFirstNode();
    while (n && n->Text() != part) n = n->GetNextSibling();
    if (!n) return nullptr;
    node = n;
  }
  return node;
}

std::string NodePath(const TTreeNode& node) {
  std::string path = IntToStr(node.Index() + 1);
  for (const TTreeNode* p = node.Parent(); p; p = p->Parent())
    path = IntToStr(p->Index() + 1) + "." + path;
  return path;
}

void TTerminalModalHost::Print(const TForm& form) const {
  FOut << "== " << form.Caption() << " (" << form.ClassName() << ") ==\n";
  for (int i = 0; i < form.ComponentCount(); ++i) {
    const auto* c = dynamic_cast<const TControl*>(form.Components(i));
    if (!c || !c->Visible()) continue;
    const std::string name = c->Name();
    auto head = [&](const char* kind) {
      FOut << "  " << std::left << std::setw(7) << kind << ' ' << std::setw(16) << name << ' ';
    };
    if (auto* l = dynamic_cast<const TLabel*>(c)) {
      head("label");
      FOut << l->Caption() << (l->OnClick() ? "  [click]" : "") << Flags(*c) << '\n';
    } else if (auto* b = dynamic_cast<const TButton*>(c)) {
      head("button");
      FOut << '[' << b->Caption() << ']' << Flags(*c) << '\n';
    } else if (auto* e = dynamic_cast<const TEdit*>(c)) {
      head("edit");
      FOut << '"' << e->Text() << '"' << Flags(*c) << '\n';
    } else if (auto* k = dynamic_cast<const TCheckBox*>(c)) {
      head("check");
      FOut << (k->Checked() ? "[x] " : "[ ] ") << k->Caption() << Flags(*c) << '\n';
    } else if (auto* x = dynamic_cast<const TComboBox*>(c)) {
      head("combo");
      for (int j = 0; j < x->Items().Count(); ++j)
        FOut << (j == x->ItemIndex() ? " *" : "  ") << j << ' ' << x->Items().Strings(j) << ';';
      FOut << Flags(*c) << '\n';
    } else if (auto* t = dynamic_cast<const TTreeView*>(c)) {
      head("tree");
      FOut << (t->Items().Count() == 0 ? "(empty)" : "") << Flags(*c) << '\n';
      PrintNodes(FOut, *t, t->Items().GetFirstNode(), 0);
    }
  }
  FOut << "dialog commands: show | click NAME | select TREE PATH | set EDIT TEXT | "
          "choose COMBO N | check NAME on|off | cancel\n";
}

bool TTerminalModalHost::Execute(TForm& form, const std::string& line) {
  std::istringstream in(line);
  std::string cmd, name;
  in >> cmd >> name;
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (cmd == "show") {
    Print(form);
  } else if (cmd == "cancel") {
    form.SetModalResult(mrCancel);
  } else if (cmd == "click") {
    TComponent* c = form.FindComponent(name);
    if (auto* b = dynamic_cast<TButton*>(c)) {
      if (!b->Enabled()) FOut << name << " is disabled\n";
      b->Click();
    } else if (auto* l = dynamic_cast<TLabel*>(c)) {
      l->Click();
    } else {
      FOut << "no button or label named " << name << '\n';
    }
  } else if (cmd == "select") {
    auto& tree = form.Control<TTreeView>(name);
    if (rest == "-") {
      tree.SetSelected(nullptr);
    } else if (TTreeNode* node = FindNodeByPath(tree, rest)) {
      tree.SetSelected(node);
      FOut << "selected " << NodePath(*node) << ' ' << node->Text() << '\n';
    } else {
      FOut << "no node " << rest << " in " << name << '\n';
    }
  } else if (cmd == "set") {
    form.Control<TEdit>(name).SetText(rest);
  } else if (cmd == "choose") {
    auto& combo = form.Control<TComboBox>(name);
    int index = combo.Items().IndexOf(rest);
    if (index < 0) index = static_cast<int>(StrToIntDef(rest, -2));
    if (index < -1 || index >= combo.Items().Count())
      FOut << "no item " << rest << " in " << name << '\n';
    else
      combo.SetItemIndex(index);
  } else if (cmd == "check") {
    form.Control<TCheckBox>(name).SetChecked(rest == "on");
  } else {
    FOut << "unknown command: " << cmd << '\n';
    return false;
  }
  return true;
}

TModalResult TTerminalModalHost::RunModal(TForm& form) {
  Print(form);
  std::string line;
  while (form.ModalResult() == mrNone) {
    FOut << "dialog> " << std::flush;
    if (!std::getline(FIn, line)) {
      FOut << '\n';
      return mrCancel;
    }
    if (Trim(line).empty()) continue;
    // Labels are where a dialog says what a command did: echo the ones it changed.
    std::vector<std::pair<const TLabel*, std::string>> labels;
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* l = dynamic_cast<const TLabel*>(form.Components(i)))
        labels.emplace_back(l, l->Caption());
    try {
      Execute(form, Trim(line));
    } catch (const Exception& e) {
      FOut << "error: " << e.Message() << '\n';
    }
    for (const auto& [label, caption] : labels) {
      bool alive = false;  // a command may have freed the label
      for (int i = 0; i < form.ComponentCount() && !alive; ++i) alive = form.Components(i) == label;
      if (alive && label->Caption() != caption)
        FOut << label->Name() << ": " << label->Caption() << '\n';
    }
  }
  return form.ModalResult();
}
