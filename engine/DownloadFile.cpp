#include "engine/DownloadFile.h"

#include "platform/Win.h"

#include <memory>

#include "engine/CodePage.h"
#include "engine/HttpText.h"
#include "engine/ProxyBlock.h"
#include "engine/ServiceRoot.h"
#include "net/HttpClient.h"
#include "platform/Application.h"
#include "platform/Threads.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

std::string UpdateFolderAddress(const std::string& fileName)
{
  return ServiceRoot() + "/mistjay_updata/" + fileName;
}

bool DownloadFile(const std::wstring& url, const std::wstring& fileName, const std::string& agent)
{
  return DownloadFileWatched(url, fileName, agent, nullptr);
}

namespace {

// Tells the watcher the client is going before it goes, however the fetch
// ends.
struct TWatchEnd {
  const std::function<void(THttpClient*)>& watch;
  ~TWatchEnd()
  {
    if (watch) watch(nullptr);
  }
};

}  // namespace

bool DownloadFileWatched(const std::wstring& url, const std::wstring& fileName, const std::string& agent,
                         const std::function<void(THttpClient*)>& watch, TTextFetchResult* why)
{
  // The body goes to a file of its own beside the target: the target is
  // replaced only by a whole body.
  const std::wstring part = fileName + L".part";
  bool ok = false;
  TTextFetchResult outcome = TTextFailure::Failed;
  try {
    WideDeleteFile(part);
    std::unique_ptr<TUniFileStream> stream;
    try {
      stream = std::make_unique<TUniFileStream>(part, fmCreate);
    } catch (...) {
      // No file, no download: the request is not even made.
      if (why) *why = outcome;
      return false;
    }
    {
      THttpClient client(nullptr);
      TWatchEnd watchEnd{watch};
      client.SetMultiThreaded(!IsMainThread());
      client.SetResponseStream(stream.get());
      client.SetAgent(!agent.empty() ? agent : std::string(DownloadFileAgent));
      const TProxySettings settings = ProxySettingsInForce();
      ApplyProxyBlock(client, settings);
      if (watch) watch(&client);
      client.SetURL(WideToAnsiCP(url, 936));
      bool raised = false;
      try {
        client.Get();
      } catch (...) {
        // A status the client raises (404...), or a failure it reports so.
        raised = true;
      }
      outcome = RequestOutcome(client, PlanProxyBlock(settings));
      if (raised && outcome.Ok()) outcome = TTextFailure::Failed;
      ok = outcome.Ok();
      client.SetResponseStream(nullptr);
    }
    stream.reset();
    if (ok) ok = MoveFileExW(part.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
    if (!ok && outcome.Ok()) outcome = TTextFailure::Failed;
  } catch (...) {
    ok = false;
    if (outcome.Ok()) outcome = TTextFailure::Failed;
  }
  if (why) *why = outcome;
  if (!ok) {
    WideDeleteFile(part);
    return false;
  }
  if (IsMainThread()) Application->ProcessMessages();
  return true;
}
