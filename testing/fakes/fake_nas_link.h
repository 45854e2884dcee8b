// A WVR connection without a transport, for tests of the connection base,
// the flat API and the device model: queued commands wait for the test to
// read and answer them, and the test plays the link's threads by calling the
// invokers (status, alarms, media) itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/wvr/nas_connection.h"

namespace fakes {

class FakeNasLink : public CAPNas {
 public:
  struct Command {
    int id = 0;
    std::string text;
    int param = 0;
  };
  // A stream, sound or talk call as the link received it.
  struct MediaCall {
    std::string op;  // "OpenStream", "CloseStream", "OpenSound", "CloseSound", "Talk"
    int stream_id = 0;
    int channel = 0;
    int length = 0;
  };

  explicit FakeNasLink(const loginInfo* login, qvt::Clock* clock = nullptr);
  ~FakeNasLink() override;

  int Start() override;
  int Stop() override;
  int OpenStream(int streamId, int channel) override;
  int CloseStream(int channel) override;
  int OpenSound(int streamId, int channel) override;
  int CloseSound(int channel) override;
  int OpenTalk(int channel) override;
  int CloseTalk(int channel) override;
  int SendTalkData(int channel, const void* data, int length) override;
  // Queued only between Start and Stop, as on the real links.
  int SendCommand(int commandId, const char* text, int length, int param) override;
  void OnLoginResult(int result) override;

  // Test side.
  std::vector<Command> Pending() const;
  // Takes the oldest queued command and dispatches `answer` under its id, as
  // a link does when the recorder answers. False when nothing was queued.
  bool AnswerNext(const char* answer, Command* answered = nullptr);
  // Drops every queued command.
  void ClearPending();
  std::vector<MediaCall> MediaCalls() const;
  // The check_user.cgi results the dispatcher passed on, in order.
  std::vector<int> LoginResults() const;
  int starts() const;
  int stops() const;

  using CAPNas::ReportAlarm;
  using CAPNas::ReportAudioData;
  using CAPNas::ReportGetParam;
  using CAPNas::ReportP2pMode;
  using CAPNas::ReportPlaybackData;
  using CAPNas::ReportSetParam;
  using CAPNas::ReportStatus;
  using CAPNas::ReportVideoData;

 protected:
  void SendCommandProcess() override {}

 private:
  void Note(const char* op, int stream_id, int channel, int length = 0);

  mutable std::mutex mutex_;
  std::deque<Command> pending_;
  std::vector<MediaCall> media_calls_;
  std::vector<int> login_results_;
  bool started_ = false;
  int starts_ = 0;
  int stops_ = 0;
};

}  // namespace fakes
