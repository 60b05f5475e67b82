#pragma once

namespace tarnwick {

// What the wakeness controller needs of the location service: started together with keeping
// the process awake (when the requester asks for it) and stopped when that ends.
// Thread: the main thread.
class LocationServiceControl {
public:
    virtual ~LocationServiceControl() = default;
    // Starts location updates when the settings and the authorization allow it.
    virtual void tryToStart() = 0;
    virtual void stop() = 0;
};

}  // namespace tarnwick
