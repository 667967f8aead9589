// A modal host for a terminal: prints the dialog's visible controls (labels, edits, buttons,
// check boxes, combo boxes, trees with their nodes) and reads commands that act on them until
// a button closes the dialog. End of input, or "cancel", closes it with mrCancel. An exception
// from a control's handler is printed and the dialog stays open, as a dialog reports an error
// and goes on.
//
// Commands (NAME is a control's name; a tree node is a PATH of 1-based positions "2.1" or of
// node texts "TLabel/Label1"):
//   show                      print the dialog again
//   click NAME                click a button or a label
//   select TREE PATH          select a node ("select TREE -" selects none)
//   set EDIT TEXT...          set an edit's text (the rest of the line)
//   choose COMBO INDEX|TEXT   choose a combo box item
//   check NAME on|off         set a check box
//   cancel                    close the dialog with mrCancel
#pragma once

#include <iosfwd>
#include <string>

#include "platform/forms/Form.h"

class TTreeView;
class TTreeNode;

class TTerminalModalHost : public TModalHost {
 public:
  TTerminalModalHost(std::istream& in, std::ostream& out) : FIn(in), FOut(out) {}
  TModalResult RunModal(TForm& form) override;

  // Prints the form as "show" does.
  void Print(const TForm& form) const;

 private:
  // Runs one command line; returns false for an unknown command (after saying so).
  bool Execute(TForm& form, const std::string& line);

  std::istream& FIn;
  std::ostream& FOut;
};

// The node that PATH names in `tree` ("2.1" by 1-based positions, or "Text/Text" by node
// texts, exact match), or nullptr when there is none.
TTreeNode* FindNodeByPath(const TTreeView& tree, const std::string& path);
// The 1-based position path of `node`, as FindNodeByPath reads it ("2.1").
std::string NodePath(const TTreeNode& node);
