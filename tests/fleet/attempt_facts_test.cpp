// The one rule of how an attempt ended, from what was seen of its connection:
// above all, that a device which may have the whole image is never counted as
// one worth another try.
#include <gtest/gtest.h>

#include "fleet/attempt_facts.h"

namespace {

using fleet::AttemptFacts;
using fleet::Phase;
using fleet::Reason;
using fleet::Result;

// Facts of an attempt whose connection was made; fields not set here keep their defaults, and each
// case then changes just what it is about.
AttemptFacts connected(Phase phase, bool sent_all) {
  AttemptFacts f;
  f.phase = phase;
  // Having sent everything does not prove that the device took it in: a case below has this set
  // with 4096 bytes unacknowledged, and is worth a retry.
  f.sent_all = sent_all;
  return f;
}

TEST(AttemptFacts, WhetherTheDeviceHadTheWholeImageDecidesUnknownOverRetry) {
  const struct {
    const char* name;
    AttemptFacts facts;
    Result result;
    Reason reason;
    // True just for errors where the device cannot have the whole image and nobody called the
    // attempt off. An unknown end, a reported failure and an interruption all rule out another
    // try.
    bool retry;
  } cases[] = {
      {"hung up, all sent and taken in", connected(Phase::sending, true), Result::unknown, Reason::lost_after_image,
       false},
      {"hung up, the last bytes still ours",
       [] { auto f = connected(Phase::sending, true); f.unacknowledged_at_end = 4096; return f; }(), Result::error,
       Reason::lost_while_sending, true},
      {"reset over what it had not read",
       [] { auto f = connected(Phase::sending, true); f.reset = true; return f; }(), Result::error,
       Reason::lost_while_sending, true},
      {"acknowledged every byte, then reset",
       [] {
         auto f = connected(Phase::sending, true);
         f.reset = true;
         f.image_bytes = 204 + 5000;
         // All 5204 bytes were acknowledged, so the device may be writing them. The reset, which
         // alone would mean a retry, must not lead to one here.
         f.acknowledged_at_end = 204 + 5000;
         return f;
       }(),
       Result::unknown, Reason::lost_after_image, false},
      {"acknowledged all but the last byte, then reset",
       [] {
         auto f = connected(Phase::sending, true);
         f.reset = true;
         f.image_bytes = 204 + 5000;
         // 5203 of 5204: a single missing byte is proof that the image is incomplete, and sending
         // it again is allowed.
         f.acknowledged_at_end = 204 + 4999;
         return f;
       }(),
       Result::error, Reason::lost_while_sending, true},
      {"said it had it all, then reset",
       [] { auto f = connected(Phase::sending, false); f.reported_all_sent = true; f.reset = true; return f; }(),
       Result::unknown, Reason::lost_after_image, false},
      {"burning, the send cut short", connected(Phase::burning, false), Result::unknown, Reason::lost_after_image,
       false},
      {"silent before all was sent", [] { auto f = connected(Phase::sending, false); f.stalled = true; return f; }(),
       Result::error, Reason::silent_while_sending, true},
      {"silent after", [] { auto f = connected(Phase::sending, true); f.stalled = true; return f; }(),
       Result::unknown, Reason::silent_after_image, false},
      {"a result stands whatever followed",
       [] { auto f = connected(Phase::sending, false); f.result = false; f.reset = true; return f; }(),
       Result::failure, Reason::reported_failure, false},
      {"cut by us after all was sent: may be writing",
       [] { auto f = connected(Phase::sending, true); f.interrupted = true; f.unacknowledged_at_end = 10; return f; }(),
       Result::error, Reason::interrupted_after_image, false},
      {"cut by us while sending", [] { auto f = connected(Phase::sending, false); f.interrupted = true; return f; }(),
       Result::error, Reason::interrupted_sending, false},
      {"cut by us after all was sent, but the device had acknowledged less",
       [] {
         auto f = connected(Phase::sending, true);
         f.interrupted = true;
         f.image_bytes = 5000;
         // 3000 acknowledged and 2000 not make up the 5000 of the image, so the device is known to
         // be short of it and the reason is interrupted_sending. The earlier cut, with 10 bytes
         // unacknowledged but no counts of the image, stays on the cautious side with
         // interrupted_after_image.
         f.acknowledged_at_end = 3000;
         f.unacknowledged_at_end = 2000;
         return f;
       }(),
       Result::error, Reason::interrupted_sending, false},
      {"refused", [] { AttemptFacts f; f.connect = platform::ConnectResult::refused; return f; }(), Result::error,
       Reason::connect_refused, true},
      {"called off while connecting",
       [] { AttemptFacts f; f.connect = platform::ConnectResult::failed; f.interrupted = true; return f; }(),
       Result::error, Reason::interrupted_connecting, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The outcome is worked out from the facts alone, so even rare ends such as a reset after the
    // last acknowledgement can be checked without a connection.
    const fleet::AttemptOutcome outcome = fleet::outcome_of(c.facts);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.worth_retrying(), c.retry);
  }
}

}  // namespace
