// An event round trip over real HTTP: one session's form with a tree of 100,000 items, whose
// clicks a load generator (wrk, bench/http/click.lua) posts on loopback.
//
//   bench_web_roundtrip [--port P] [--threads N] [--handler-threads N] [--items N]
// Makes the session itself (a page load through the server's handler), then prints
//   port P / cookie NAME=VALUE / csrf TOKEN / form ID / first ID / last ID
// (the item ids to click lie in first..last) and serves until SIGINT or SIGTERM. Each
// click highlights its item the way the package's forms do (the old item's colour and
// caption back, the new one's set). --handler-threads 0 keeps the server's default pool.

#include <iostream>
#include <string>

#include "package/foundation/IconRegistration.h"
#include "platform/web/ServerController.h"
#include "platform/web/Web.h"

namespace {

// Groups of nine items plus the groups themselves.
class TBigTreeForm : public TIWAppForm {
 public:
  TBigTreeForm(TComponent* owner, int items) : TIWAppForm(owner) {
    SetTitle("Tree round trip");
    tvTree = new TIWTreeView(this);  // owned by the form
    tvTree->SetName("tvTree");
    tvTree->SetUseFrame(true);
    for (int g = 0; g < items / 10; ++g) {
      TIWTreeViewItem* group = tvTree->Items().Add();
      group->SetCaption("group " + std::to_string(g));
      group->SetImageFileName("/files/groups.gif");
      group->SetExpandedImageFileName("/files/groups.gif");
      for (int i = 0; i < 9; ++i) {
        TIWTreeViewItem* leaf = tvTree->Items().Add(group);
        leaf->SetCaption("user" + std::to_string(g * 9 + i) + "@example.org");
        leaf->SetLeafImageFileName("/files/user.gif");
      }
    }
    tvTree->SetOnTreeItemClick([this](TObject*, TIWTreeViewItem* item) {
      if (FIndex >= 0) {
        TIWTreeViewItem* old = tvTree->Items()[FIndex];
        old->Font().SetColor(clBlue);
        old->SetCaption(HtmlEscape("plain " + std::to_string(FIndex)));
      }
      FIndex = item->Index();
      tvTree->SetSelected(item);
      item->Font().SetColor(clWhite);
      item->SetCaption("<span style=\"background-color:#1A5FB4\">" +
                       HtmlEscape("chosen " + std::to_string(FIndex)) + "</span>");
    });
  }
  TIWTreeView* tvTree;
  int FIndex = -1;
};

std::string Between(const std::string& text, const std::string& before, char after) {
  const std::size_t at = text.find(before);
  if (at == std::string::npos) return {};
  const std::size_t from = at + before.size();
  return text.substr(from, text.find(after, from) - from);
}

}  // namespace

int main(int argc, char** argv) {
  TWebServerConfig config;
  config.Threads = 1;
  int items = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--port") config.Port = static_cast<std::uint16_t>(std::stoi(argv[i + 1]));
    if (a == "--threads") config.Threads = static_cast<unsigned>(std::stoi(argv[i + 1]));
    if (a == "--handler-threads")
      config.HandlerThreads = static_cast<unsigned>(std::stoi(argv[i + 1]));
    if (a == "--items") items = std::stoi(argv[i + 1]);
  }
  RegisterSecurityFormIcons();
  TIWServer server(config, [items] { return CreateIWForm<TBigTreeForm>(items); });
  server.Start();

  THttpRequest get;
  get.SetTarget("/");
  get.Headers().Add("Host", "127.0.0.1:" + std::to_string(server.Port()));
  get.Prepare();
  THttpResponse page;
  server.Handle(get, page);
  const std::string setCookie(page.Headers().Get("Set-Cookie"));
  const int count = items / 10 * 10;
  std::cout << "port " << server.Port() << "\n"
            << "cookie " << setCookie.substr(0, setCookie.find(';')) << "\n"
            << "csrf " << Between(page.Body(), "name=\"_csrf\" value=\"", '"') << "\n"
            << "form " << Between(page.Body(), "name=\"_form\" value=\"", '"') << "\n"
            << "first 1\nlast " << count << "\n"
            << "page_bytes " << page.Body().size() << std::endl;
  server.RunUntilSignal();
}
