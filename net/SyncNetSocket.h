// The last classes of the socket suite. TCustomSyncNetSocket adds a wait
// that handles messages until a flag is set or a time limit passes;
// TNetSocket is the socket the rest of the program creates: the whole chain
// (core, SOCKS, line mode, synchronous wait) with its properties published.
//
// Include this header to use sockets: it brings the whole chain.
#pragma once

#include <cstdint>

#include "net/LineNetSocket.h"

// WaitUntilReady's answer when the wait ended without the flag: the time
// limit passed, or the application or the socket's own pump saw WM_QUIT.
constexpr int NETSOCKET_WAIT_FAILED = 12001;

using TNetSocketSyncNextProc = Closure<void()>;

class TCustomSyncNetSocket : public TCustomLineNetSocket {
  KESTR_CLASS(TCustomSyncNetSocket, TCustomLineNetSocket)
public:
  explicit TCustomSyncNetSocket(TComponent* owner);

  // Clears doneFlag, runs proc (when assigned), then WaitUntilReady.
  virtual int Synchronize(const TNetSocketSyncNextProc& proc, bool& doneFlag);
  // Handles this thread's messages (MessagePump) until doneFlag is True:
  // then 0. NETSOCKET_WAIT_FAILED once Timeout milliseconds have passed
  // (none when not positive), or when Application is terminated or the
  // socket's pump took WM_QUIT. doneFlag is meant to be set by handlers that
  // run on this thread, inside the wait. Sleeps between messages; the time
  // comes from NetSocketTickCount.
  virtual int WaitUntilReady(bool& doneFlag);

  int Timeout() const { return timeout_; }
  void SetTimeout(int ms) { timeout_ = ms; }

protected:
  int timeout_ = 0;
};

class TNetSocket : public TCustomSyncNetSocket {
  KESTR_CLASS(TNetSocket, TCustomSyncNetSocket)
public:
  explicit TNetSocket(TComponent* owner);

  static void Publish(TPublisher<TNetSocket>& p);
};
