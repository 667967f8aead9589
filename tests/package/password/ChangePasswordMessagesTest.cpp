// TIWChangePasswordForm: what the form says after a run of OKs. Each OK answers for itself
// alone: the message of an earlier attempt never stays beside a later answer.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/package/password/PasswordFixture.h"

namespace {

struct TAttempt {
  int WaitBefore;  // seconds on the throttle clock before this OK
  const char* Current;
  const char* New;
  const char* Confirm;
};

struct TSequenceCase {
  const char* Name;
  std::vector<TAttempt> Attempts;
  const char* Message;  // lbMessage after the last OK; "" when it is hidden
  const char* Banner;   // the error banner after the last OK
};

const char* const kWrongThenThrottled = "Too many failed attempts. Try again in 1 second.";

TEST(ChangePasswordMessages, EachOkReplacesWhatTheFormSaidBefore) {
  const TSequenceCase cases[] = {
      {"the right password at once after a wrong one",
       {{0, "guess", "n3w-pass-Qz7w", "n3w-pass-Qz7w"},
        {0, "s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w"}},
       "",
       kWrongThenThrottled},
      {"a second wrong guess soon after the delay ran out",
       {{0, "guess", "n3w-pass-Qz7w", "n3w-pass-Qz7w"},
        {1, "guess-2", "n3w-pass-Qz7w", "n3w-pass-Qz7w"},
        {0, "s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w"}},
       "",
       "Too many failed attempts. Try again in 5 seconds."},
      {"a wrong guess, then the right one with a differing confirmation",
       {{0, "guess", "n3w-pass-Qz7w", "n3w-pass-Qz7w"},
        {1, "s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7x"}},
       kConfirmationDiffers,
       ""},
      {"a differing confirmation, then a wrong current password",
       {{0, "s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7x"},
        {0, "guess", "n3w-pass-Qz7w", "n3w-pass-Qz7w"}},
       kCurrentPasswordWrong,
       ""},
      {"both wrong, then only the current password wrong",
       {{0, "guess", "n3w-pass-Qz7w", "n3w-pass-Qz7x"},
        {1, "guess-2", "n3w-pass-Qz7w", "n3w-pass-Qz7w"}},
       kCurrentPasswordWrong,
       ""},
  };
  for (const TSequenceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPasswordWorld w;
    w.Open();
    const std::string before = w.StoredCredential();
    for (const TAttempt& a : c.Attempts) {
      w.AdvanceClock(std::chrono::seconds(a.WaitBefore));
      w.Submit(a.Current, a.New, a.Confirm);
    }
    ASSERT_TRUE(w.FormIsOpen());
    EXPECT_EQ(w.StoredCredential(), before);
    EXPECT_EQ(w.Form->ErrorMessage(), c.Banner);
    EXPECT_EQ(w.Form->lbMessage->Visible(), *c.Message != '\0');
    EXPECT_EQ(w.Form->lbMessage->Caption(), c.Message);
  }
}

TEST(ChangePasswordMessages, TheThrottledPageShowsNoEarlierRefusal) {
  TPasswordWorld w;
  w.Open();
  w.Submit("guess", "n3w-pass-Qz7w", "n3w-pass-Qz7x");
  const TIWAnswer& throttled = w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  EXPECT_NE(throttled.Body.find(kWrongThenThrottled), std::string::npos) << throttled.Body;
  w.Session.Load();
  const std::string page = w.Session.Page();
  EXPECT_EQ(page.find(kCurrentPasswordWrong), std::string::npos);
  EXPECT_EQ(page.find(kConfirmationDiffers), std::string::npos);
  // Once the delay is over the right entries go through and the form closes.
  w.AdvanceClock(std::chrono::seconds(1));
  w.Submit("s3cret-Vq8kLm", "n3w-pass-Qz7w", "n3w-pass-Qz7w");
  EXPECT_FALSE(w.FormIsOpen());
  EXPECT_TRUE(CredentialMatches("n3w-pass-Qz7w", w.StoredCredential()));
}

}  // namespace
