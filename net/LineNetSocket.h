// TCustomLineNetSocket: received data delivered line by line. With LineMode
// on, OnDataAvailable fires once per line ending in LineEnd; GetRcvdCount
// then gives the line's length (with LineEnd) and Receive / ReceiveStr take
// it. A line not taken by the handler is dropped. Switching LineMode inside
// the handler hands the rest of the held data on under the new mode; bytes
// left without LineEnd when the session closes come as a last line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/SocksNetSocket.h"

// Held data passed LineLimit without a line end. Leaving ClearData True
// discards it; False keeps gathering.
using TLineLimitExceeded = Closure<void(TObject* sender, int rcvdLength, bool& clearData)>;

class TCustomLineNetSocket : public TCustomSocksNetSocket {
  KESTR_CLASS(TCustomLineNetSocket, TCustomSocksNetSocket)
public:
  explicit TCustomLineNetSocket(TComponent* owner);

  // Forgets data held from an earlier session.
  void Connect() override;

  // Queues str followed by LineEnd; returns the bytes queued (0 for an empty
  // str, which sends nothing; -1 when the socket cannot send).
  virtual int SendLine(const std::string& str);

  // In line mode: the length of the line being delivered. Otherwise the
  // bytes still held from line mode, or what the socket has waiting.
  int GetRcvdCount() override;

  bool LineMode() const { return lineMode_; }
  virtual void SetLineMode(bool value);
  const std::string& LineEnd() const { return lineEnd_; }
  void SetLineEnd(const std::string& value) { lineEnd_ = value; }
  // Held bytes without a line end before OnLineLimitExceeded fires (0: no
  // limit).
  int LineLimit() const { return lineLimit_; }
  void SetLineLimit(int value) { lineLimit_ = value; }
  // Send received bytes back to the peer.
  bool LineEcho() const { return lineEcho_; }
  void SetLineEcho(bool value) { lineEcho_ = value; }
  // Apply backspace and tab editing to received bytes.
  bool LineEdit() const { return lineEdit_; }
  void SetLineEdit(bool value) { lineEdit_ = value; }
  // Set whenever a line is delivered (and when the session closes).
  bool LineReceived() const { return lineReceived_; }
  void SetLineReceived(bool value) { lineReceived_ = value; }
  // Bytes held by line mode, not yet handed to the application.
  int HeldCount() const { return rcvdCnt_; }

  TLineLimitExceeded OnLineLimitExceeded;

protected:
  void WndProc(TMessage& msg) override;
  bool TriggerDataAvailable(int error) override;
  void TriggerSessionClosed(int error) override;
  int DoRecv(void* buffer, int len, int flags) override;
  void DupConnected() override;

  virtual void TriggerLineLimitExceeded(int count, bool& clearData);
  // Applies backspace and tab editing to the bytes from `from` to the end of
  // the held data (a backspace may delete a byte held from an earlier read),
  // echoing the result when LineEcho is on.
  virtual void EditLine(int from);

private:
  // Reads what the socket has behind the held data, then delivers every
  // complete line.
  void LineStep(int error);
  // The first LineEnd in the held data at or after what was already
  // searched; -1 when none.
  int FindLineEnd();
  // Delivers the complete lines held; with `last`, what remains after them
  // too, as one last line. Each line is offered until it is taken, the
  // handler stops taking, or line mode goes off (the rest then goes raw).
  // Stops when the held data is reset under it (a handler closed the socket).
  void DeliverHeld(int error, bool last);
  // Line re-delivery after a change of LineMode.
  void Redeliver();
  void Consume(int count);
  void ResetHeldData();
  char* Held() { return buf_.data() + head_; }

  // Held data: buf_[head_, head_ + rcvdCnt_), with a 0 behind it.
  std::vector<char> buf_;
  int head_ = 0;
  int rcvdCnt_ = 0;
  // Held bytes from the front already known to hold no LineEnd.
  int scanned_ = 0;
  std::string lineEnd_ = "\r\n";
  bool lineMode_ = false;
  // Bytes of the line being delivered still to take (with LineEnd).
  int lineLength_ = 0;
  int lineLimit_ = 65536;
  bool lineReceived_ = false;
  bool lineFound_ = false;
  bool lineEcho_ = false;
  bool lineEdit_ = false;
  // Counts resets of the held data, so a delivery loop can see that a
  // handler closed or reconnected the socket under it.
  uint32_t heldGeneration_ = 0;
  bool inLineStep_ = false;
};
