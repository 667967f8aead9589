// Sign-in and the signed-in user's credential.
#include <array>
#include <string_view>

#include "core/Password.h"
#include "core/SecurityManager.h"
#include "platform/data/DataSet.h"
#include "platform/data/StoreTable.h"
#include "platform/rtl/Log.h"

namespace {

const char* const kInvalidCredentials = "Invalid user name or password.";
const char* const kDisabled = "This user is disabled.";

// Unknown users cost one hash check too, so that timing does not tell which names exist.
const std::string& DecoyHash() {
  static const std::string hash = HashPassword("decoy password, never a real one");
  return hash;
}

// A name as a log line may show it: one line, whatever the name holds.
std::string PrintableName(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"' || c == '\\') {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

TzamLoginResult Refused(TzamLoginStatus status, const char* message) {
  TzamLoginResult r;
  r.Status = status;
  r.Message = message;
  return r;
}

}  // namespace

bool TzamSecurityManager::Enabled(TDataSet& users) const {
  const std::string& name = FUserBindary->EnabledField();
  if (name.empty()) return true;
  const TField* f = users.FieldByName(name);
  // An unset flag shows as an unchecked box in the user editor, so it reads as disabled.
  if (f->IsNull()) return false;
  if (f->DataType() == ftBoolean) return f->AsBoolean();
  if (IsIntegerFieldType(f->DataType())) return f->AsInteger() != 0;
  const std::string v = UpperCase(Trim(f->AsString()));
  static const std::array<const char*, 5> yes = {"T", "TRUE", "Y", "YES", "1"};
  for (const char* y : yes)
    if (v == y) return true;
  return false;
}

void TzamSecurityManager::StampAccess(TDataSet& users, const std::string& userName) {
  const TzamUserBindary& b = *FUserBindary;
  TField* count = b.AccessCountField().empty() ? nullptr : users.FieldByName(b.AccessCountField());
  TField* date = b.LastAccessField().empty() ? nullptr : users.FieldByName(b.LastAccessField());
  TField* time =
      b.LastAccessTimeField().empty() ? nullptr : users.FieldByName(b.LastAccessTimeField());
  if (!count && !date && !time) return;
  // Two sign-ins of one user at the same moment (another instance, another browser) both
  // stamp the row; the later one is refused as outdated. The stamp is only bookkeeping, so it
  // is made again on what is stored now (Edit re-reads a row refused as outdated).
  //
  // Being bookkeeping, it must not cost the user the sign-in either: on a database the
  // server may only read (a replica, a read-only mount), or when the audit row of the stamp
  // cannot be written, the password has checked out all the same. The operator hears of it;
  // the record is left as stored, nothing of the stamp half-posted.
  for (int attempt = 1;; ++attempt) {
    try {
      users.Edit();
      try {
        if (count) count->SetAsInteger(count->AsInteger() + 1);
        // Date and time go in separate columns like the created stamps; without a time column
        // the date column keeps the time of day too.
        if (date) date->SetAsDateTime(time ? Date() : Now());
        if (time) time->SetAsDateTime(Time());
        users.Post();
        return;
      } catch (...) {
        if (users.State() == dsEdit) users.Cancel();
        throw;
      }
    } catch (const EDatabaseError& e) {
      if (attempt < 3 && std::string_view(e.what()) == "Record changed by another user") continue;
      LogLine("Sign-in of " + PrintableName(userName) +
              ": the access count and last access were not recorded: " + e.what());
      return;
    }
  }
}

TzamLoginResult TzamSecurityManager::Login(const std::string& userName,
                                           const std::string& password) {
  return Login(userName, password, std::string());
}

TzamLoginResult TzamSecurityManager::Login(const std::string& userName, const std::string& password,
                                           const std::string& clientAddress) {
  SyncWatches();
  if (const int wait = FLogin->SecondsToWait(userName, clientAddress)) {
    TzamLoginResult r;
    r.Status = lsThrottled;
    r.RetryAfter = wait;
    r.Message = TzamLoginThrottle::Message(wait);
    return r;
  }
  TDataSet& users = FUserBindary->RequireDataSet();
  if (!users.Active()) users.Open();
  // Over a shared store, what other processes committed (a new user, a reset password) is
  // picked up by the store, not by each dataset.
  if (auto* view = dynamic_cast<TStoreTable*>(&users); view && view->Store()) view->Store()->Sync();
  TField* pwField = users.FieldByName(FUserBindary->PasswordField());
  // The credential must be the stored one, not what this dataset read before another
  // session changed it: a move to the first record re-reads a changed table.
  if (users.State() == dsBrowse) users.First();

  const bool known = FUserBindary->LocateKey(TVariant(userName));
  const std::string stored = known ? pwField->AsString() : std::string();
  // Every refusal costs one hash check, whatever made it one: an unknown name, an empty
  // entry, a user without a password or with a legacy clear-text one (compared without
  // hashing) is checked against the decoy, so the time taken tells nothing about the name.
  bool ok = false;
  if (known && !password.empty() && !stored.empty() && IsPasswordHash(stored)) {
    ok = VerifyPassword(password, stored);
  } else {
    VerifyPassword(password, DecoyHash());
    ok = known && !password.empty() && !stored.empty() && CredentialMatches(password, stored);
  }
  if (!ok) {
    FLogin->Failed(userName, clientAddress);
    return Refused(lsInvalidCredentials, kInvalidCredentials);
  }
  FLogin->Succeeded(userName, clientAddress);
  if (!Enabled(users)) return Refused(lsDisabled, kDisabled);

  FCurrentUser = userName;
  // A clear-text credential from a host's older table is replaced by its hash on the way.
  if (!IsPasswordHash(stored)) {
    users.Edit();
    pwField->SetAsString(HashPassword(password));
    users.Post();
  }
  StampAccess(users, userName);
  FCurrentPassword = pwField->AsString();
  TzamLoginResult r;
  r.Status = lsSignedIn;
  return r;
}

void TzamSecurityManager::Logout() {
  FCurrentUser.clear();
  FCurrentPassword.clear();
}

bool TzamSecurityManager::SetCurrentUser(const std::string& userName) {
  SyncWatches();
  if (TDataSet* users = FUserBindary->FindDataSet(); users && users->State() == dsBrowse)
    users->First();  // re-reads the table if another session changed it
  if (!FUserBindary->LocateKey(TVariant(userName))) return false;
  TDataSet& users = FUserBindary->RequireDataSet();
  FCurrentPassword = users.FieldByName(FUserBindary->PasswordField())->AsString();
  FCurrentUser = userName;
  return true;
}

bool TzamSecurityManager::VerifyCurrentPassword(const std::string& entry) {
  const std::string& key = FCurrentUser;
  if (const int wait = FPassword->SecondsToWait(key)) throw EzamThrottled(wait);
  if (CredentialMatches(entry, FCurrentPassword)) {
    FPassword->Succeeded(key);
    return true;
  }
  FPassword->Failed(key);
  return false;
}

void TzamSecurityManager::ModifyPassword(const std::string& newPassword) {
  if (!SignedIn()) throw Exception("No user is signed in.");
  // Judged before anything is read or hashed: a refusal changes nothing.
  ZamCheckPassword(FPasswordRules, newPassword, FCurrentUser);
  SyncWatches();
  if (TDataSet* users = FUserBindary->FindDataSet(); users && users->State() == dsBrowse)
    users->First();
  if (!FUserBindary->LocateKey(TVariant(FCurrentUser)))
    throw Exception("The signed-in user " + FCurrentUser + " no longer exists.");
  TDataSet& users = FUserBindary->RequireDataSet();
  TField* field = users.FieldByName(FUserBindary->PasswordField());
  const std::string stored = HashPassword(newPassword);
  users.Edit();
  try {
    field->SetAsString(stored);
    users.Post();
  } catch (...) {
    if (users.State() == dsEdit) users.Cancel();
    throw;
  }
  FCurrentPassword = field->AsString();
}

void TzamSecurityManager::SetThrottleClock(TzamLoginThrottle::Clock clock) {
  FLogin->SetClock(clock);
  FPassword->SetClock(std::move(clock));
}

void TzamSecurityManager::ShareThrottles(TzamLoginThrottle* login, TzamLoginThrottle* password) {
  FLogin = login ? login : &FLoginThrottle;
  FPassword = password ? password : &FPasswordThrottle;
}
