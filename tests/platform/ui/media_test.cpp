// The movie player, sounds, the photo album and QR capture, on files the
// tests make themselves.
#include <qrencode.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/audio/fake_backend.h"
#include "platform/core/files.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Each test gets its own scratch directory, named from the process id and the test's name so that
// tests and concurrent runs never share files; TearDown deletes it with everything the test wrote
// there, including ffmpeg's output and the album folder.
class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qvt_media_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // ffmpeg's test sources, encoded as the recordings are (H.264 in MP4).
  fs::path Make(const std::string& name, const std::string& lavfi, const std::string& codec) {
    const fs::path out = dir_ / name;
    // Only the output path is quoted. `-y` lets ffmpeg overwrite, so a second Movie call in one
    // test rewrites movie.mp4.
    const std::string command = "ffmpeg -v error -y -f lavfi -i " + lavfi + " " + codec + " '" + out.string() + "'";
    // A failed ffmpeg run is recorded as a test failure, but the path is still returned, so the
    // test carries on and fails later where the file is used.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }
  fs::path Movie(double seconds) {
    // At 10 pictures a second, a 3-second movie has 30 pictures of 160 x 120; yuv420p gives the
    // I420 layout the player's view expects.
    return Make("movie.mp4", "testsrc=duration=" + std::to_string(seconds) + ":size=160x120:rate=10",
                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  }

  fs::path dir_;
};

// Gathers the finish notifications of one player. Passing player_ as the sender filter means other
// players' notifications are ignored. Each notification adds its reason code; the error text, when
// present, overwrites the last one kept.
struct Finishes {
  std::vector<int> reasons;
  std::string error;
  explicit Finishes(const void* player) : player_(player) {
    qvt::NotificationCenter::Default().AddObserver(
        this, std::string(SystemNotification::kMoviePlayerPlaybackDidFinish),
        [this](const qvt::Notification& n) {
          reasons.push_back(n.user_info["reason"].get<int>());
          if (n.user_info.contains("error")) error = n.user_info["error"];
        },
        player_);
  }
  // The observer's callback captures `this`, so it is removed here, before the struct dies, so
  // that no later notification reaches a destroyed object.
  ~Finishes() { qvt::NotificationCenter::Default().RemoveObserver(this); }
  const void* player_;
};

TEST_F(Media, MoviePlaysToItsEndOnTheLoopClock) {
  // On the loop clock the times are exact: 1 s played, 5 s paused, then 1.8 s reaches 2.8 s, short
  // of the 3 s end, and 0.3 s more reaches 3.1 s, past it.
  const fs::path file = Movie(3);
  Driver d;
  auto player = std::make_shared<MoviePlayerController>(file);
  player->SetControlStyle(MovieControlStyle::kNone);
  player->view()->SetFrame(d.window().bounds());
  d.window().AddSubview(player->view());
  Finishes finishes(player.get());
  player->Play();
  EXPECT_EQ(player->playback_state(), MoviePlaybackState::kPlaying);
  EXPECT_NEAR(player->duration(), 3, 0.05);
  // Play shows the first picture at once, before any time passes.
  ASSERT_TRUE(player->view()->LatestPicture());
  EXPECT_EQ(player->view()->LatestPicture()->width, 160);

  d.Advance(Seconds(1));
  EXPECT_NEAR(player->current_playback_time(), 1, 1e-6);
  const auto shown = player->view()->pictures();
  EXPECT_GE(shown, 10);
  // Paused, time stands still.
  player->Pause();
  d.Advance(Seconds(5));
  EXPECT_EQ(player->playback_state(), MoviePlaybackState::kPaused);
  // While paused, neither the playback time nor the count of shown pictures moves.
  EXPECT_NEAR(player->current_playback_time(), 1, 1e-6);
  EXPECT_EQ(player->view()->pictures(), shown);
  player->Play();
  d.Advance(Seconds(1.8));
  EXPECT_TRUE(finishes.reasons.empty());
  d.Advance(Seconds(0.3));
  EXPECT_THAT(finishes.reasons, ElementsAre(static_cast<int>(MovieFinishReason::kPlaybackEnded)));
  EXPECT_EQ(player->playback_state(), MoviePlaybackState::kStopped);
  EXPECT_GE(player->view()->pictures(), 30);
  d.Advance(Seconds(2));
  // Once stopped at the end, two more seconds bring no second notification.
  EXPECT_EQ(finishes.reasons.size(), 1u);

  // Seeking to 2.5 s and playing ends half a second later.
  player->SetCurrentPlaybackTime(2.5);
  player->Play();
  EXPECT_NEAR(player->current_playback_time(), 2.5, 1e-6);
  // From 2.5 s, 0.6 s of play passes the 3 s end, which gives the second finish notification.
  d.Advance(Seconds(0.6));
  EXPECT_EQ(finishes.reasons.size(), 2u);
  // Stop rewinds without a notification.
  player->Play();
  d.Advance(Seconds(1));
  player->Stop();
  // Stop puts the time back to zero, and the five seconds after it show that Stop posts no finish
  // of its own.
  EXPECT_EQ(player->current_playback_time(), 0);
  d.Advance(Seconds(5));
  EXPECT_EQ(finishes.reasons.size(), 2u);
}

TEST_F(Media, AMovieThatCannotPlayFinishesWithAnError) {
  Driver d;
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // player opens the file.
  std::ofstream(dir_ / "broken.mp4") << "not a movie";
  auto player = std::make_shared<MoviePlayerController>(dir_ / "broken.mp4");
  Finishes finishes(player.get());
  player->Play();
  EXPECT_TRUE(finishes.reasons.empty());  // reported at the loop's next pass
  d.RunUntilIdle();
  // The error arrives as a finish notification with the error reason and a non-empty message, and
  // it leaves the player stopped.
  EXPECT_THAT(finishes.reasons, ElementsAre(static_cast<int>(MovieFinishReason::kPlaybackError)));
  EXPECT_FALSE(finishes.error.empty());
  EXPECT_EQ(player->playback_state(), MoviePlaybackState::kStopped);
}

// Recordings as the media engine writes them (fragmented MP4, made by its
// recording_writer test program): closed, or left by a killed app without
// their last fragment and index. Both play to their end.
TEST_F(Media, RecordingsPlayClosedOrLeftByAKilledApp) {
  struct Case {
    const char* mode;
    int pictures;  // 25 a second: 3 s, and the key frame after them when closed
  } cases[] = {{"close", 76}, {"kill", 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const fs::path file = dir_ / (std::string(c.mode) + ".mp4");
    const std::string command = std::string(QVT_BINARY_DIR) + "/tests/sdk/media/recording_writer '" + file.string() +
                                "' 3 25 " + c.mode + " >/dev/null 2>&1";
    // The writer's exit status is not checked; a failed run shows up as Open returning null along
    // with its error.
    std::system(command.c_str());
    std::string error;
    auto media = MediaFile::Open(file, &error);
    ASSERT_NE(media, nullptr) << error;
    EXPECT_TRUE(media->has_video());
    EXPECT_TRUE(media->has_audio());
    EXPECT_EQ(media->width(), 320);
    // The sound starts with the AAC encoder's priming, 0.128 s early.
    EXPECT_NEAR(media->duration(), c.pictures / 25.0 + 0.128, 0.01);
    int pictures = 0;
    double last = -1;
    // NextPicture returns pictures until it yields an empty result; their times must rise
    // strictly, which catches repeated or reordered pictures.
    while (auto picture = media->NextPicture()) {
      EXPECT_GT(picture->time, last);
      last = picture->time;
      ++pictures;
    }
    EXPECT_FALSE(media->failed()) << media->error();
    EXPECT_EQ(pictures, c.pictures);
    ASSERT_TRUE(media->Rewind());
    EXPECT_EQ(media->NextPicture()->time, 0);
    // A second file is opened for the sound so that reading it does not depend on where the first
    // file's pictures left off.
    auto sound = MediaFile::Open(file)->ReadAllAudio();
    ASSERT_TRUE(sound.has_value());
    EXPECT_NEAR(sound->seconds(), c.pictures / 25.0, 0.3);

    // The player seeks in it and plays it to its end.
    Driver d;
    auto player = std::make_shared<MoviePlayerController>(file);
    Finishes finishes(player.get());
    player->SetCurrentPlaybackTime(2.5);
    player->Play();
    ASSERT_TRUE(player->view()->LatestPicture());
    // Advancing by the rest of the duration after 2.5 s, plus 0.1 s, is sure to pass the end: for
    // the closed file that is 3.168 - 2.5 + 0.1 = 0.768 s.
    d.Advance(Seconds(player->duration() - 2.5 + 0.1));
    EXPECT_THAT(finishes.reasons, ElementsAre(static_cast<int>(MovieFinishReason::kPlaybackEnded)));
  }
}

// A QR code of `text` drawn 6 pixels a module in the middle of a white
// 640 x 480 picture.
fs::path QrPicture(const fs::path& file, const std::string& text, int left = -1) {
  // Version 0 lets libqrencode pick the smallest version that fits, at error level M, in 8-bit
  // mode and case-sensitive.
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  EXPECT_NE(code, nullptr);
  qvt::Image image{640, 480, qvt::PixelFormat::kRgb, std::vector<uint8_t>(640 * 480 * 3, 255)};
  // Each module becomes a 6 x 6 block of pixels. For example, a 25-module code is 150 pixels wide,
  // so when centred x0 = (640 - 150) / 2 = 245 and y0 = 165.
  const int scale = 6, size = code->width * scale;
  const int x0 = left >= 0 ? left : (640 - size) / 2, y0 = (480 - size) / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The low bit of each byte libqrencode writes marks a dark module. A dark module is drawn by
      // setting all three RGB channels of each of its pixels to zero.
      if (code->data[(y / scale) * code->width + x / scale] & 1) {
        std::fill_n(&image.pixels[((y0 + y) * 640 + x0 + x) * 3], 3, 0);
      }
    }
  }
  QRcode_free(code);
  auto png = qvt::EncodePng(image);
  qvt::WriteFileAtomically(file, std::span<const uint8_t>(*png));
  return file;
}

// Keeps the first object's text from each delegate call. When `stop` is set, it stops that session
// after its first read, so a test can check that reading can end a session from inside the
// callback.
struct Reader : MetadataOutputDelegate {
  std::vector<std::string> codes;
  CaptureSession* stop = nullptr;
  void DidOutputMetadataObjects(MetadataOutput&, const std::vector<MetadataObject>& objects) override {
    codes.push_back(objects.front().string_value);
    if (stop) stop->StopRunning();
  }
};

TEST_F(Media, QrCodeIsReadOnceInsideTheRectangleOfInterest) {
  Driver d;
  // With no source file and the environment variable cleared, there is no default video device;
  // setting a picture file then provides one.
  CaptureDevice::SetSourceFile(std::nullopt);
  ::unsetenv("QVT_CAMERA_SOURCE");
  EXPECT_EQ(CaptureDevice::DefaultVideoDevice(), nullptr);  // no camera
  CaptureDevice::SetSourceFile(QrPicture(dir_ / "label.png", "VSTA-123456-ABCDE"));
  auto device = CaptureDevice::DefaultVideoDevice();
  ASSERT_NE(device, nullptr);

  auto session = std::make_shared<CaptureSession>();
  auto output = std::make_shared<MetadataOutput>();
  Reader reader;
  output->SetDelegate(&reader);
  output->SetMetadataObjectTypes({std::string(kMetadataObjectTypeQRCode)});
  ASSERT_TRUE(session->CanAddInput(device));
  session->AddInput(device);
  session->AddOutput(output);
  auto preview = session->MakePreviewView();
  session->StartRunning();
  d.Advance(Seconds(1));
  // Ten or more frames showed the same code within the second, yet it was reported only once.
  EXPECT_THAT(reader.codes, ElementsAre("VSTA-123456-ABCDE"));  // once, though ten frames showed it
  EXPECT_GE(session->frames(), 10);
  EXPECT_EQ(preview->LatestPicture()->width, 640);
  session->StopRunning();
  EXPECT_FALSE(session->running());

  // The QR screen's rectangle: the middle 180 points of a 320 x 568 view,
  // in the sensor's turned axes; a code off to the side is not read.
  const double W = 320, H = 568;
  // The rectangle's fields are given in the sensor's turned axes, so vertical view measures come
  // first. For this 320 x 568 view it starts at 194/568 and 70/320, and it is 180/568 by 180/320
  // in size.
  output->SetRectOfInterest({(H / 2 - 90) / H, ((W - 180) / 2) / W, 180 / H, 180 / W});
  // A code drawn 10 pixels from the left edge falls outside that rectangle, so a new session that
  // reuses the same output reads nothing.
  CaptureDevice::SetSourceFile(QrPicture(dir_ / "side.png", "ELSEWHERE", 10));
  auto side = std::make_shared<CaptureSession>();
  side->AddInput(CaptureDevice::DefaultVideoDevice());
  side->AddOutput(output);
  side->StartRunning();
  d.Advance(Seconds(1));
  EXPECT_EQ(reader.codes.size(), 1u);
  side->StopRunning();
  // With the whole frame of interest, the side code is read; the reader then stops the session
  // from its callback, which is why `running` is false afterwards.
  output->SetRectOfInterest({0, 0, 1, 1});
  reader.stop = side.get();
  side->StartRunning();
  d.Advance(Seconds(1));
  EXPECT_THAT(reader.codes, ElementsAre("VSTA-123456-ABCDE", "ELSEWHERE"));
  EXPECT_FALSE(side->running());

  // Access: asked once, the answer kept.
  CaptureDevice::SetAuthorizationStatus(CaptureAuthorization::kNotDetermined);
  CaptureDevice::SetAccessAnswer(false);
  std::vector<bool> answers;
  CaptureDevice::RequestAccess([&](bool granted) { answers.push_back(granted); });
  d.RunUntilIdle();
  EXPECT_THAT(answers, ElementsAre(false));
  EXPECT_EQ(CaptureDevice::AuthorizationStatus(), CaptureAuthorization::kDenied);
  CaptureDevice::SetAuthorizationStatus(CaptureAuthorization::kNotDetermined);
  CaptureDevice::SetAccessAnswer(true);
  CaptureDevice::SetSourceFile(std::nullopt);
}

TEST_F(Media, PhotoAlbumSavesPicturesAndVideosUnlessRefused) {
  Driver d;
  PhotoAlbum& album = PhotoAlbum::Shared();
  album.SetFolder(dir_ / "album");
  album.SetAuthorization(PhotoAuthorization::kNotDetermined);
  std::vector<std::string> results;
  // Each write's result is reported through this callback on the loop, in the order the writes
  // were made; an empty error means the write was saved.
  auto note = [&](const std::string& error) { results.push_back(error.empty() ? "saved" : "failed"); };
  const Image picture = Image::FromPixels(qvt::Image{8, 8, qvt::PixelFormat::kRgb, std::vector<uint8_t>(8 * 8 * 3, 90)});
  album.WriteImage(picture, note);
  album.WriteVideo(Movie(1), note);
  album.WriteVideo(dir_ / "missing.mp4", note);
  d.RunUntilIdle();
  EXPECT_THAT(results, ElementsAre("saved", "saved", "failed"));
  const auto items = album.Items();
  ASSERT_EQ(items.size(), 2u);
  // Pictures and videos share one numbering, and the failed write of a missing file takes no
  // number.
  EXPECT_EQ(items[0].filename(), "IMG_0001.JPG");
  EXPECT_EQ(items[1].filename(), "IMG_0002.MP4");
  EXPECT_EQ(qvt::LoadImageFile(items[0])->width, 8);
  EXPECT_TRUE(PhotoAlbum::IsVideoCompatible(items[1]));

  // With authorization denied, the write fails and the album keeps its two items. The shared
  // album's folder and authorization are reset afterwards.
  album.SetAuthorization(PhotoAuthorization::kDenied);
  album.WriteImage(picture, note);
  d.RunUntilIdle();
  EXPECT_EQ(results.back(), "failed");
  EXPECT_EQ(album.Items().size(), 2u);
  album.SetAuthorization(PhotoAuthorization::kNotDetermined);
  album.SetFolder({});
}

TEST_F(Media, SoundsAreLoggedAndPlayedOnTheBackend) {
  // Half a second of a 1 kHz tone, sampled at 8 kHz and stored as 16-bit PCM in a WAV file.
  const fs::path tone = Make("alarm.wav", "sine=frequency=1000:sample_rate=8000:duration=0.5", "-c:a pcm_s16le");
  qvt::FakeAudioBackend backend;
  qvt::ScopedAudioBackend installed(&backend);
  Driver d;
  ClearSoundLog();

  SystemSoundID id = 0;
  ASSERT_EQ(AudioServicesCreateSystemSoundID(tone, &id), 0);
  // A missing file gives -1, and this failed call adds nothing to the sound log.
  EXPECT_EQ(AudioServicesCreateSystemSoundID(dir_ / "missing.caf", &id), -1);
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  AudioServicesPlaySystemSound(id);
  // Twenty buffers of 800 values: the first 8000 values must hold sound and the last 8000 must be
  // all zeros.
  backend.PlayBuffers(20);
  // Half a second of 8 kHz 16-bit mono, then silence.
  const auto played = backend.Played();
  ASSERT_EQ(played.size(), 20u * 800u);
  EXPECT_NE(std::count(played.begin(), played.begin() + 8000, 0), 8000);
  EXPECT_EQ(std::count(played.begin() + 8000, played.end(), 0), 8000);
  d.Advance(Seconds(1));
  // One second later the backend has no running output, so the sound's output closed once the
  // sound ended.
  EXPECT_EQ(backend.counts().outputs_running, 0);  // stopped at its end

  // A looping player plays on until stopped; a counted one tells its end.
  auto looping = AudioPlayer::Create(tone);
  ASSERT_NE(looping, nullptr);
  EXPECT_NEAR(looping->duration(), 0.5, 1e-9);
  // A loop count of -1 repeats without end: forty buffers all play, and ten seconds later the
  // player is still playing until Stop closes its output.
  looping->SetNumberOfLoops(-1);
  looping->Play();
  backend.ClearPlayed();
  backend.PlayBuffers(40);
  EXPECT_EQ(backend.Played().size(), 40u * 800u);
  d.Advance(Seconds(10));
  EXPECT_TRUE(looping->playing());
  looping->Stop();
  EXPECT_EQ(backend.counts().outputs_running, 0);

  struct Done : AudioPlayerDelegate {
    int finished = 0;
    // Adding `ok` counts only the finishes that report success.
    void DidFinishPlaying(AudioPlayer&, bool ok) override { finished += ok; }
  } done;
  auto twice = AudioPlayer::Create(tone);
  twice->SetDelegate(&done);
  // One extra loop makes two passes, 1.0 s in all. At 0.9 s the player is 0.4 s into its second
  // pass; by 1.1 s it has finished once and stopped.
  twice->SetNumberOfLoops(1);
  twice->Play();
  d.Advance(Seconds(0.9));
  EXPECT_EQ(done.finished, 0);
  EXPECT_NEAR(twice->current_time(), 0.4, 1e-6);
  d.Advance(Seconds(0.2));
  EXPECT_EQ(done.finished, 1);
  EXPECT_FALSE(twice->playing());
  // The log keeps one entry per event, in order; a player's entry shows its loop count when it
  // starts playing.
  EXPECT_THAT(SoundLog(), ElementsAre("vibrate", "system alarm.wav", "player alarm.wav loops=-1",
                                      "player alarm.wav stopped", "player alarm.wav loops=1"));
  AudioServicesDisposeSystemSoundID(id);
}

}  // namespace
