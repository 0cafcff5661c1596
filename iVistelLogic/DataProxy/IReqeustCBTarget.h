// IReqeustCBTarget: the callback side of the fetches a module starts through
// the download engine (dxe_http_get_file) rather than the HTTP data proxy.
// Each call gets the fetch's purpose (the module's own number telling its
// kinds of fetch apart) and the owner record the module attached to it. The
// XML slots follow the reading of a saved reply, RDDoneProc ends it with the
// reader's result. All calls run on the main thread; every slot does nothing
// (and answers 0) unless overridden.
#pragma once

class IReqeustCBTarget {
public:
    virtual void ReqDownloadDoneProc(int /*purpose*/, void* /*owner*/, int /*result*/) {}
    // Element start: its id goes out through elementId (0 unless set).
    virtual int XmlNodeProc(int /*purpose*/, void* /*owner*/, const char* /*name*/, int* /*elementId*/) { return 0; }
    virtual int XmlNodeEndProc(int /*purpose*/, void* /*owner*/, int /*elementId*/) { return 0; }
    virtual int XmlAttrProc(int /*purpose*/, void* /*owner*/, int /*elementId*/, const char* /*name*/,
                            const char* /*value*/) {
        return 0;
    }
    // The text of the element with that id.
    virtual int XmlValueProc(int /*purpose*/, void* /*owner*/, int /*elementId*/, const char* /*text*/) { return 0; }
    virtual int RDDoneProc(int /*purpose*/, void* /*owner*/, int /*readerResult*/) { return 0; }

protected:
    ~IReqeustCBTarget() = default;  // never deleted through this interface
};
