#pragma once
// Where the discovery service hands each device that answered a search. The
// dialog, the command-line tool and the tests implement it. Called on the
// discovery thread; the texts live only for the call, so copy what you keep.

class DeviceSink {
 public:
  // Never null: an absent item arrives as an empty text.
  virtual void AddDevice(const char* id, const char* ip, const char* mac) = 0;

 protected:
  ~DeviceSink() = default;
};
