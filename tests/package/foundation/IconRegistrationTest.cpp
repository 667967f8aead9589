// The forms' icon registrations: each icon served from the process's registry at its own
// URL with the bytes of its own committed GIF, however often the forms register them.

#include "package/foundation/IconRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/foundation/IconResources.h"
#include "platform/web/http/InternalFiles.h"
#include "tests/package/foundation/PictureFiles.h"

namespace {

struct TRegistration {
  const char* name;
  void (*registerIcons)();
  std::vector<const char*> urls;
};

const TRegistration kRegistrations[] = {
    {"security form",
     RegisterSecurityFormIcons,
     {"/files/user.gif", "/files/groups.gif", "/files/permission.gif",
      "/files/userpermission.gif"}},
    {"form-policy dialog",
     RegisterFormPolicyDlgIcons,
     {"/files/user.gif", "/files/disable.gif", "/files/hide.gif", "/files/custom.gif",
      "/files/readonly.gif", "/files/component.gif", "/files/comptype.gif", "/files/policy.gif"}},
    {"change-password form", RegisterChangePasswordFormIcons, {"/files/permission.gif"}},
};

// The committed file the URL names: "/files/user.gif" -> package/foundation/icons/user.gif.
std::string CommittedGif(const std::string& url) {
  return ReadSourceFile("package/foundation/icons/" + url.substr(url.rfind('/') + 1));
}

THttpRequest Get(const std::string& url) {
  THttpRequest r;
  r.SetMethod("GET");
  r.SetTarget(url);
  EXPECT_TRUE(r.Prepare());
  return r;
}

TEST(IconRegistration, EachUrlServesTheBytesOfItsOwnGifAndRepeatingChangesNothing) {
  for (const TRegistration& reg : kRegistrations) {
    SCOPED_TRACE(reg.name);
    for (int round = 0; round < 2; ++round) {
      reg.registerIcons();
      for (const std::string url : reg.urls) {
        SCOPED_TRACE(url);
        const std::string gif = CommittedGif(url);
        ASSERT_TRUE(gif.starts_with("GIF89a"));
        EXPECT_EQ(gInternalFiles.Find(url), gif);
        THttpResponse response;
        ASSERT_TRUE(gInternalFiles.Serve(Get(url), response));
        EXPECT_EQ(response.Status(), 200);
        EXPECT_EQ(response.ContentType(), "image/gif");
        EXPECT_EQ(response.Body(), gif);
      }
    }
  }
}

TEST(IconRegistration, MixedCaseNamesFindTheUpperCaseResources) {
  RegisterSecurityFormIcons();
  ASSERT_NE(FindResource(FoundationResources(), "IW_GFX_USER"), nullptr);
  EXPECT_EQ(FindResource(FoundationResources(), "IW_GFX_user"),
            FindResource(FoundationResources(), "IW_GFX_USER"));
  EXPECT_EQ(gInternalFiles.Find("/files/user.gif"),
            FindResource(FoundationResources(), "IW_GFX_USER")->Bytes);
  EXPECT_NO_THROW(gInternalFiles.Add("IW_GFX_user", "/files/user.gif"));
}

}  // namespace
