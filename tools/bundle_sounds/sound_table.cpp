/*
 * Turns the sound table into sound files. ParseSoundTable reads rows of "file | sample rate |
 * steps", where each step is a word such as "440+660:200" or "880:300d", and LoadSoundTable feeds
 * it a whole file. Synthesize renders a spec's steps, in order, into mono 16-bit samples.
 * WriteSoundFile wraps those samples in a .caf or .wav container through libavformat, and
 * WriteBundleSounds runs both for every spec. Errors are collected as "line N: why" strings, and
 * any bad row is dropped rather than stopping the parse.
 */
#include "tools/bundle_sounds/sound_table.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace qvt::bundle_sounds {

namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 48000;
constexpr int kMaxStepMs = 10000;
constexpr double kFadeSeconds = 0.005;
// Split evenly among a step's tones so their sum never exceeds this: two tones get 0.3 each, so
// the peak stays at 0.6.
constexpr double kLevel = 0.6;  // of full scale, shared by the tones of a step

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '|')) out.push_back(Trim(field));
  return out;
}

// Accepts only a whole string that parses as a finite number, so "12abc", "inf" and "nan" all give
// nullopt.
std::optional<double> Number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  size_t used = 0;
  try {
    const double v = std::stod(s, &used);
    if (used != s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// For "beep.wav" this gives "wav"; with no dot it gives an empty string, which later checks
// reject.
std::string Extension(const std::string& file) {
  const auto dot = file.rfind('.');
  return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

// A trailing 'd' on the length marks a decaying step, so "880:300d" is 300 ms of 880 Hz with
// decay.
std::optional<ToneStep> ParseStep(const std::string& word, int sample_rate, std::string* why) {
  const auto colon = word.find(':');
  if (colon == std::string::npos) {
    *why = "step \"" + word + "\" is not FREQ:MS";
    return std::nullopt;
  }
  ToneStep step;
  std::string ms = word.substr(colon + 1);
  if (!ms.empty() && ms.back() == 'd') {
    step.decays = true;
    ms.pop_back();
  }
  const auto length = Number(ms);
  // The floor test rejects fractional lengths such as 2.5.
  if (!length || *length < 1 || *length > kMaxStepMs || std::floor(*length) != *length) {
    *why = "step \"" + word + "\": the length must be whole milliseconds from 1 to 10000";
    return std::nullopt;
  }
  step.milliseconds = static_cast<int>(*length);
  std::istringstream tones(word.substr(0, colon));
  std::string tone;
  while (std::getline(tones, tone, '+')) {
    const auto hz = Number(tone);
    // Frequencies must stay below Nyquist: at 8000 Hz, 4000 is refused and 3999 is allowed.
    if (!hz || *hz < 0 || *hz >= sample_rate / 2.0) {
      *why = "step \"" + word + "\": a frequency must lie from 0 to below half the sample rate";
      return std::nullopt;
    }
    // A 0 Hz tone adds nothing, so "0:100" becomes a step with no frequencies, which renders as
    // 100 ms of silence.
    if (*hz > 0) step.frequencies.push_back(*hz);
  }
  return step;
}

// Truncates toward zero: 250 ms at 44100 Hz gives 11025 samples. Synthesize and SampleCount both
// use this, so the reserve matches the output.
int64_t StepSamples(const ToneStep& step, int rate) {
  return static_cast<int64_t>(step.milliseconds) * rate / 1000;
}

}  // namespace

int64_t SoundSpec::SampleCount() const {
  int64_t n = 0;
  for (const ToneStep& step : steps) n += StepSamples(step, sample_rate);
  return n;
}

double SoundSpec::Seconds() const { return sample_rate > 0 ? static_cast<double>(SampleCount()) / sample_rate : 0; }

std::vector<SoundSpec> ParseSoundTable(const std::string& text, std::vector<std::string>* errors) {
  std::vector<SoundSpec> specs;
  std::set<std::string> seen;
  std::istringstream in(text);
  std::string line;
  // Counts every line, blank and comment lines included, so error numbers match the table text.
  int number = 0;
  auto fault = [&](const std::string& why) {
    if (errors) errors->push_back("line " + std::to_string(number) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const auto fields = SplitFields(trimmed);
    if (fields.size() != 3) {
      fault("expected file | sample rate | steps");
      continue;
    }
    SoundSpec spec;
    spec.file = fields[0];
    spec.line = number;
    const std::string ext = Extension(spec.file);
    // A plain file name of the bundle's top folder.
    if (spec.file.find_first_of("/\\") != std::string::npos || spec.file.starts_with('.') ||
        (ext != "caf" && ext != "wav")) {
      fault("\"" + spec.file + "\" is not a plain .caf or .wav file name");
      continue;
    }
    // Names are recorded before the rate and steps are checked. A row that later fails still
    // claims its name, so a second row with that name is reported as listed twice.
    if (!seen.insert(spec.file).second) {
      fault("\"" + spec.file + "\" is listed twice");
      continue;
    }
    const auto rate = Number(fields[1]);
    if (!rate || *rate < kMinRate || *rate > kMaxRate || std::floor(*rate) != *rate) {
      fault("the sample rate must be a whole number from 8000 to 48000");
      continue;
    }
    spec.sample_rate = static_cast<int>(*rate);
    std::istringstream words(fields[2]);
    std::string word;
    bool ok = true;
    // Stops at the first bad step; the whole row is then dropped.
    while (ok && words >> word) {
      std::string why;
      if (auto step = ParseStep(word, spec.sample_rate, &why)) {
        spec.steps.push_back(std::move(*step));
      } else {
        fault(why);
        ok = false;
      }
    }
    if (!ok) continue;
    if (spec.steps.empty()) {
      fault("\"" + spec.file + "\" has no steps");
      continue;
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

std::optional<std::vector<SoundSpec>> LoadSoundTable(const std::filesystem::path& table,
                                                     std::vector<std::string>* errors) {
  std::ifstream in(table, std::ios::binary);
  if (!in) {
    if (errors) errors->push_back("cannot read the table");
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSoundTable(text.str(), errors);
}

std::vector<int16_t> Synthesize(const SoundSpec& spec) {
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(spec.SampleCount()));
  const double rate = spec.sample_rate;
  for (const ToneStep& step : spec.steps) {
    const int64_t n = StepSamples(step, spec.sample_rate);
    // The 5 ms fade-in and fade-out is capped at half the step. At 8000 Hz the fade is 40 samples,
    // but a 5 ms step has only 40 samples, so each fade gets 20.
    const double fade = std::min(kFadeSeconds * rate, n / 2.0);
    const double level = step.frequencies.empty() ? 0 : kLevel / static_cast<double>(step.frequencies.size());
    for (int64_t i = 0; i < n; ++i) {
      const double t = i / rate;
      double v = 0;
      for (double f : step.frequencies) v += std::sin(2 * std::numbers::pi * f * t);
      double envelope = 1;
      // Ramps linearly from 0 at the first sample up to 1 and back to 0 at the last, which avoids
      // clicks at step edges.
      if (fade > 0) envelope = std::min({1.0, i / fade, (n - 1 - i) / fade});
      // Falls from 1 to about exp(-4), roughly 0.018, across the step, on top of the fade.
      if (step.decays) envelope *= std::exp(-4.0 * static_cast<double>(i) / static_cast<double>(n));
      // Clamped before scaling, so the value fits int16 even if rounding pushes a sum slightly
      // past full scale.
      const double sample = std::clamp(v * level * envelope, -1.0, 1.0) * 32767;
      out.push_back(static_cast<int16_t>(std::lround(sample)));
    }
  }
  return out;
}

bool WriteSoundFile(const std::filesystem::path& path, int sample_rate, const std::vector<int16_t>& samples,
                    std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path.string() + ": " + why;
    return false;
  };
  const std::string ext = Extension(path.filename().string());
  const char* format = ext == "caf" ? "caf" : ext == "wav" ? "wav" : nullptr;
  if (!format) return fail("only .caf and .wav are written");
  // Written beside the target and renamed, so a stopped build leaves no
  // half-written sound in the bundle.
  const std::filesystem::path part = path.string() + ".part";
  AVFormatContext* context = nullptr;
  if (avformat_alloc_output_context2(&context, nullptr, format, nullptr) < 0 || !context) {
    return fail(std::string("no ") + format + " writer in libavformat");
  }
  struct Closer {
    AVFormatContext* c;
    ~Closer() {
      if (c->pb) avio_closep(&c->pb);
      avformat_free_context(c);
    }
  } closer{context};
  AVStream* stream = avformat_new_stream(context, nullptr);
  if (!stream) return fail("cannot add the audio track");
  AVCodecParameters* p = stream->codecpar;
  p->codec_type = AVMEDIA_TYPE_AUDIO;
  p->codec_id = AV_CODEC_ID_PCM_S16LE;
  p->format = AV_SAMPLE_FMT_S16;
  p->sample_rate = sample_rate;
  // One channel: samples are written as a single mono track.
  av_channel_layout_default(&p->ch_layout, 1);
  p->bits_per_coded_sample = 16;
  p->block_align = 2;
  p->bit_rate = static_cast<int64_t>(sample_rate) * 16;
  stream->time_base = AVRational{1, sample_rate};
  // The "file:" prefix makes libavformat treat the path as a plain local file.
  if (avio_open(&context->pb, ("file:" + part.string()).c_str(), AVIO_FLAG_WRITE) < 0) {
    return fail("cannot create the file");
  }
  if (avformat_write_header(context, nullptr) < 0) return fail("cannot write the header");
  AVPacket* packet = av_packet_alloc();
  if (!packet) return fail("out of memory");
  constexpr size_t kChunk = 1024;  // samples a packet
  bool ok = true;
  for (size_t at = 0; ok && at < samples.size(); at += kChunk) {
    const size_t count = std::min(kChunk, samples.size() - at);
    if (av_new_packet(packet, static_cast<int>(count * 2)) < 0) {
      ok = false;
      break;
    }
    for (size_t i = 0; i < count; ++i) {
      // Each sample is split into two bytes, low byte first, to match PCM_S16LE: -1 becomes FF FF
      // and 256 becomes 00 01.
      const auto v = static_cast<uint16_t>(samples[at + i]);
      packet->data[2 * i] = static_cast<uint8_t>(v & 0xFF);
      packet->data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    packet->stream_index = stream->index;
    // Timestamps count samples from the start. They are rescaled because avformat_write_header may
    // have replaced the stream's time base.
    packet->pts = packet->dts = static_cast<int64_t>(at);
    packet->duration = static_cast<int64_t>(count);
    av_packet_rescale_ts(packet, AVRational{1, sample_rate}, stream->time_base);
    ok = av_write_frame(context, packet) >= 0;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // On any failure the .part file stays behind and the target is untouched.
  if (!ok) return fail("cannot write the samples");
  if (av_write_trailer(context) < 0) return fail("cannot finish the file");
  avio_closep(&context->pb);
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) return fail("cannot rename the finished file: " + ec.message());
  return true;
}

// Stops at the first sound that fails; sounds already written stay in the folder.
bool WriteBundleSounds(const std::vector<SoundSpec>& specs, const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (error) *error = dir.string() + ": " + ec.message();
    return false;
  }
  for (const SoundSpec& spec : specs) {
    if (!WriteSoundFile(dir / spec.file, spec.sample_rate, Synthesize(spec), error)) return false;
  }
  return true;
}

}  // namespace qvt::bundle_sounds
