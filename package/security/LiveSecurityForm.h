// TLiveSecurityForm: keeps an open security form up to date with what other sessions (and,
// through the store's Sync, other servers) change in the security tables, without a click.
//
// It listens to the process's table store; a new version of a security table wakes the
// form's session, whose push turn (TIWAppForm::OnPush) runs the form's own refreshes for the
// trees those tables fill, as a command's rebuild does: highlights stay on their items (one
// whose item went is no highlight), and the page is sent only the rows that changed. What
// the person is typing, the find boxes' text and where the trees are scrolled are the
// browser's and are not sent back.
//
// Lifetime: owned by the form; made once the security manager is set, in a request of the
// form's session. Without a store behind the tables, or outside a session that can be
// pushed to, it does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TIWSecDlgForm;
class TTableStore;
class TRowSet;

class TLiveSecurityForm {
 public:
  explicit TLiveSecurityForm(TIWSecDlgForm& form);
  ~TLiveSecurityForm();
  TLiveSecurityForm(const TLiveSecurityForm&) = delete;
  TLiveSecurityForm& operator=(const TLiveSecurityForm&) = delete;

  // The push turn: the trees whose tables have a new version are refreshed.
  void Push();

 private:
  // Users, user grants, groups, group grants, membership; permissions last.
  static constexpr std::size_t kTables = 6;
  // True when the table has a version the form has not shown (and remembers it).
  bool Moved(std::size_t table);

  TIWSecDlgForm& FForm;
  TTableStore* FStore = nullptr;
  std::uint64_t FListener = 0;
  std::array<std::string, kTables> FNames;
  // The version each tree was last refreshed from: weak, so that no old rows stay alive.
  std::array<std::weak_ptr<const TRowSet>, kTables> FSeen;
  bool FMissed = false;  // a push came while another form was on top
};
