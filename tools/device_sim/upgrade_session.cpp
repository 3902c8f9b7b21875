/*
 * Plays the device on one connection. run() goes through trailer, body, burn, result and the wait
 * for the reboot command, and the options make it leave that path at set points. A helper that
 * fails returns false and run() simply returns, since the destructor closes the socket and logs
 * it. Waits are cut into short slices so that the stop token is looked at in between.
 */
#include "tools/device_sim/upgrade_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "platform/unique_fd.h"
#include "platform/worker_thread.h"
#include "tools/device_sim/reboot_downtime.h"
#include "tools/device_sim/sim_log.h"
#include "tools/device_sim/upgrade_endpoint.h"
#include "upgrade/crc32.h"
#include "upgrade/image_cmd.h"
#include "upgrade/image_trailer.h"

namespace {

// Owns the descriptor from construction on, but holds the options and the downtime by reference,
// so both must outlive it.
class Session {
 public:
  Session(int fd, std::string peer, const UpgradeOptions& options, RebootDowntime& downtime,
          std::stop_token stop)
      : fd_(fd), peer_(std::move(peer)), options_(options), downtime_(downtime), stop_(stop) {}

  void run() {
    sim_log("upgrade: connection from %s", peer_.c_str());
    ImageTrailer trailer;
    if (!receive(trailer.bytes, sizeof trailer.bytes)) return;
    const std::uint32_t image_len = trailer.image_len();
    const std::uint32_t image_crc = trailer.image_crc();
    sim_log("upgrade: received trailer image_len=%u", image_len);

    const bool crc_ok = receive_body(image_len, image_crc);
    // receive_body() returns false for a bad checksum as well as for a lost connection, and
    // closed_ tells them apart. A bad checksum goes on, so that the result record can report 0.
    if (closed_) return;
    if (options_.silent || options_.stall) {
      sim_log("upgrade: keeping the connection without a word");
      wait_for_close();
      return;
    }
    if (options_.hang_up_burning) {
      // The peer sees burning at 10 and then the close, with no result in between.
      send_record(STATUS_BURNING, 10);
      sim_log("upgrade: hanging up while burning");
      return;
    }
    // False means a lost peer or a stop, and after either there is no point in burning.
    if (options_.flood_seconds > 0 && !flood()) return;
    if (options_.unknown_record && !send_record(9, 0)) return;
    if (!burn()) return;
    const int result = crc_ok && !options_.fail_burn ? 1 : 0;
    if (!send_record(STATUS_RESULT, result)) return;
    sim_log("upgrade: sent STATUS_RESULT %d", result);
    if (options_.short_record) {
      // A full record is made and then cut: 100 of its 136 bytes go out, which leaves the reader
      // with an incomplete one.
      const ImageCmd cmd = ImageCmd::make(STATUS_BURNING, 0);
      send_bytes(cmd.bytes, 100);
      sim_log("upgrade: sent 100 bytes of a record and closing");
      return;
    }
    wait_for_reboot();
  }

  ~Session() {
    // Closed before the line is logged, so whoever reads the line knows the close has happened.
    fd_.reset();
    sim_log("upgrade: connection from %s closed", peer_.c_str());
  }

 private:
  // Waits for something to read in short slices, so a stop is noticed.
  bool readable(int timeout_ms) {
    // The deadline is checked after each slice of up to 100 ms, so the wait can overrun timeout_ms
    // by about one slice.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!stop_.stop_requested()) {
      if (platform::wait_readable(fd_.get(), 100)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
  }

  // Reads up to len bytes, honouring --close-after. Returns 0 when the connection
  // is over (peer closed, stop, or the byte budget ran out).
  std::size_t receive_some(std::uint8_t* into, std::size_t len) {
    if (options_.close_after >= 0) {
      const long long left = options_.close_after - received_;
      if (left <= 0) {
        sim_log("upgrade: closing after %lld bytes", received_);
        closed_ = true;
        return 0;
      }
      // With close_after 1000 and 900 bytes received, at most 100 are asked for. Once they are in,
      // the next call finds nothing left and closes.
      len = std::min<std::size_t>(len, static_cast<std::size_t>(left));
    }
    // The 1000 ms are the length of a round, not a time limit: a quiet peer is waited for until a
    // stop.
    while (!readable(1000)) {
      if (stop_.stop_requested()) {
        closed_ = true;
        return 0;
      }
    }
    const ssize_t n = platform::recv_some(fd_.get(), into, len);
    if (n <= 0) {
      sim_log("upgrade: peer closed after %lld bytes", received_);
      closed_ = true;
      return 0;
    }
    received_ += n;
    return static_cast<std::size_t>(n);
  }

  // TCP delivers the bytes in pieces of any size, so this loops until len of them are in. False
  // means the connection ended first.
  bool receive(std::uint8_t* into, std::size_t len) {
    for (std::size_t got = 0; got < len;) {
      const std::size_t n = receive_some(into + got, len - got);
      if (n == 0) return false;
      got += n;
    }
    return true;
  }

  // The body streams through a fixed buffer and is not kept, so the length claimed in the trailer
  // does not decide how much memory is used.
  bool receive_body(std::uint32_t image_len, std::uint32_t image_crc) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::uint32_t crc = 0;
    std::uint64_t got = 0;
    int reported = -1;
    while (got < image_len) {
      const std::size_t want = std::min<std::uint64_t>(buffer.size(), image_len - got);
      const std::size_t n = receive_some(buffer.data(), want);
      if (n == 0) return false;
      // Each piece continues from the CRC of the ones before, so the final value covers the whole
      // body.
      crc = Crc32Update(crc, buffer.data(), static_cast<std::int32_t>(n));
      got += n;
      // got has 64 bits, so the product does not overflow. With image_len 1000 and 250 bytes in,
      // percent is 25. A record goes out only when the number changes, so one image causes at most
      // 101 of them.
      const int percent = static_cast<int>(got * 100 / image_len);
      if (percent != reported && !options_.silent) {
        if (!send_record(STATUS_SENDING, percent)) return false;
        reported = percent;
      }
    }
    // An empty body never enters the loop, so its 100 percent is reported here.
    if (image_len == 0 && !options_.silent && !send_record(STATUS_SENDING, 100)) return false;
    const bool ok = crc == image_crc;
    sim_log("upgrade: body received %u bytes crc %s", image_len, ok ? "ok" : "bad");
    return ok;
  }

  // A faulty device that will not stop reporting: positions going round 0..100,
  // many records to a send, for as long as it was told.
  bool flood() {
    constexpr int RECORDS_PER_SEND = 64;
    sim_log("upgrade: flooding sending records for %.3f s", options_.flood_seconds);
    std::vector<std::uint8_t> records(RECORDS_PER_SEND * IMAGE_CMD_SIZE, 0);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(options_.flood_seconds));
    long long sent = 0;
    while (!stop_.stop_requested() && std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < RECORDS_PER_SEND; ++i) {
        // There are 101 positions. The second send starts at 64, reaches 100 at i = 36 and goes on
        // from 0.
        const ImageCmd cmd = ImageCmd::make(STATUS_SENDING, static_cast<std::int32_t>((sent + i) % 101));
        std::memcpy(records.data() + i * IMAGE_CMD_SIZE, cmd.bytes, IMAGE_CMD_SIZE);
      }
      if (!send_while_running(records.data(), records.size())) return false;
      sent += RECORDS_PER_SEND;
    }
    sim_log("upgrade: flooded %lld records", sent);
    // A flood cut short by a stop counts as failed, so run() does not start to burn.
    return !stop_.stop_requested();
  }

  // Sends eleven records, 0 to 100 in tens, with ten pauses between them: a burn_ms of 1000 makes
  // each pause 100 ms. The division drops the rest, so below 10 ms there is no pause at all.
  bool burn() {
    constexpr int STEPS = 10;
    for (int step = 0; step <= STEPS; ++step) {
      if (!send_record(STATUS_BURNING, step * 100 / STEPS)) return false;
      // Once: a test can tell from it that the report is on its way.
      if (step == 0) sim_log("upgrade: sent STATUS_BURNING 0, burning for %d ms", options_.burn_ms);
      if (step < STEPS) {
        platform::sleep_for(stop_, std::chrono::milliseconds(options_.burn_ms / STEPS));
        if (stop_.stop_requested()) return false;
      }
    }
    return true;
  }

  // Without --chunk the whole buffer is one piece. With a chunk of 50, a 136-byte record leaves as
  // 50, 50 and 36 bytes.
  bool send_bytes(const std::uint8_t* data, std::size_t len) {
    const std::size_t piece = options_.chunk > 0 ? static_cast<std::size_t>(options_.chunk) : len;
    for (std::size_t off = 0; off < len; off += piece) {
      // The pause helps each piece to travel on its own, so that the reader meets records split
      // over several reads.
      if (off > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const std::size_t n = std::min(piece, len - off);
      for (std::size_t sent = 0; sent < n;) {
        const ssize_t r = platform::send_some(fd_.get(), data + off + sent, n - sent);
        if (r <= 0) {
          sim_log("upgrade: peer gone while sending");
          closed_ = true;
          return false;
        }
        sent += static_cast<std::size_t>(r);
      }
    }
    return true;
  }

  // As send_bytes, but a peer that stops reading cannot hold the device past a
  // stop: a flood fills the connection, and a peer that walked away may leave it
  // full for a long time.
  bool send_while_running(const std::uint8_t* data, std::size_t len) {
    for (std::size_t sent = 0; sent < len;) {
      if (stop_.stop_requested()) return false;
      pollfd writable{fd_.get(), POLLOUT, 0};
      // The 100 ms limit bounds the delay after a stop. A timeout or an interrupted poll just
      // starts another round.
      if (::poll(&writable, 1, 100) <= 0) continue;
      // poll promises some room, not room for the whole rest, so the send itself must not block
      // either. MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE, which by
      // default ends the process.
      const ssize_t r = ::send(fd_.get(), data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (r <= 0) {
        sim_log("upgrade: peer gone while sending");
        closed_ = true;
        return false;
      }
      sent += static_cast<std::size_t>(r);
    }
    return true;
  }

  bool send_record(std::int32_t type, std::int32_t value) {
    const ImageCmd cmd = ImageCmd::make(type, value);
    return send_bytes(cmd.bytes, sizeof cmd.bytes);
  }

  // Reads and drops whatever arrives, so the peer's sends do not stall and its close is noticed.
  void wait_for_close() {
    std::uint8_t sink[4096];
    while (!stop_.stop_requested()) {
      if (!platform::wait_readable(fd_.get(), 100)) continue;
      if (platform::recv_some(fd_.get(), sink, sizeof sink) <= 0) return;
    }
  }

  void wait_for_reboot() {
    ImageCmd cmd;
    std::size_t fill = 0;
    // One deadline for the whole wait: other records that arrive do not extend it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.reboot_wait_ms);
    while (!stop_.stop_requested() && std::chrono::steady_clock::now() < deadline) {
      if (!platform::wait_readable(fd_.get(), 50)) continue;
      const ssize_t n = platform::recv_some(fd_.get(), cmd.bytes + fill, sizeof cmd.bytes - fill);
      if (n <= 0) return;
      fill += static_cast<std::size_t>(n);
      // A record may come in pieces: after 100 bytes fill is 100, and the next read asks for at
      // most the 36 that are missing.
      if (fill < sizeof cmd.bytes) continue;
      fill = 0;
      if (cmd.type() == CMD_REBOOT) {
        sim_log("reboot: command received");
        // Down before the connection closes: no search is answered in between.
        downtime_.reboot();
        return;
      }
      sim_log("upgrade: ignored a record of type %d", static_cast<int>(cmd.type()));
    }
  }

  platform::UniqueFd fd_;
  std::string peer_;
  const UpgradeOptions& options_;
  RebootDowntime& downtime_;
  std::stop_token stop_;
  // Counts trailer and body together, as --close-after does. Bytes read while waiting for the
  // close or the reboot command are not added.
  long long received_ = 0;
  // Set when the peer is lost, the byte budget is used up or a stop is seen while receiving.
  bool closed_ = false;
};

}  // namespace

void serve_upgrade(int fd, std::string peer, const UpgradeOptions& options, RebootDowntime& downtime,
                   std::stop_token stop) {
  // The session is a temporary, destroyed at the end of this statement, so the socket is closed by
  // the time the function returns.
  Session(fd, std::move(peer), options, downtime, stop).run();
}
