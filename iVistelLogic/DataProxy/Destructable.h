// Destructable: the base of every owner record that travels with a request
// of the data proxy. Allocate singly on the heap.
#pragma once

class Destructable {
public:
    virtual void Destroy() { delete this; }
    virtual ~Destructable() = default;
};
