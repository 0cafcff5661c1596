// The data proxy and its executor against the sample service: completions,
// refusals that keep the caller's owner, cancels, picture checks, the cache
// on 304, XML replies from memory and from files, commits, the Date header.
#include "iVistelLogic/DataProxy/CDataProxy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/foundation/http_client.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "support/sample_service.h"
#include "support/test_servers.h"

namespace {

using test_support::SampleReply;
using test_support::SampleService;

struct Owner : Destructable {
    explicit Owner(int* alive) : alive(alive) { ++*alive; }
    ~Owner() override { --*alive; }
    int* alive;
};

struct Done {
    unsigned id;
    int tag;
    int result;
    int kind;
    bool cancelled;
    int serverTime;
    std::string reply;
    Destructable* owner;
};

// Records every callback; the XML slots as "start name", "attr name=value", "text t", "end name".
struct Recorder : IDataProxyCallBackTarget {
    std::vector<Done> done;
    std::vector<unsigned> failed;
    std::vector<std::string> xml;
    std::vector<int> xmlDone;

    void ReqDownloadDoneProc(unsigned id, int tag, ReqActionParamsType* r, int result) override {
        std::string reply = r->replyData ? std::string(r->replyData, r->replyLen) : std::string();
        done.push_back({id, tag, result, r->kind, r->cancelled, r->serverTime, reply, r->owner});
    }
    void ReqDownloadFailedProc(unsigned id, int, Destructable*) override { failed.push_back(id); }
    int XmlNodeProc(int, Destructable*, void*, void*, int, const char* name, void**, void**) override {
        xml.push_back(std::string("start ") + name);
        return 0;
    }
    int XmlNodeEndProc(int, Destructable*, void*, void*, int, const char* name) override {
        xml.push_back(std::string("end ") + name);
        return 0;
    }
    int XmlAttrProc(int, Destructable*, void*, void*, int, const char* name, const char* value) override {
        xml.push_back(std::string("attr ") + name + "=" + value);
        return 0;
    }
    int XmlValueProc(int, Destructable*, void*, void*, int, const char* text) override {
        xml.push_back(std::string("text ") + text);
        return 0;
    }
    int XmlDoneProc(int, Destructable*, int result) override {
        xmlDone.push_back(result);
        return 0;
    }
};

const std::vector<std::string> kListEvents = {"start list", "attr count=2", "start item", "attr id=1", "text first",
                                              "end item",   "start item",   "attr id=2", "text second", "end item",
                                              "end list"};

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class DataProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.error();
        dir = test_support::make_temp_dir("data_proxy");
        fnd::RunLoop::set_main(&loop);
        fnd::HttpClientOptions options;
        options.loop = &loop;
        options.cache_dir = dir + "/cache";
        options.max_running = 8;
        client = std::make_unique<fnd::HttpClient>(options);
        CDataProxy::GetRequestContext()->setClient(client.get());
        proxy->RegisterCallBackTarget(MODULE_CHANNEL, &target);
    }
    void TearDown() override {
        proxy->UnregisterCallBackTarget(MODULE_CHANNEL);
        CDataProxy::GetRequestContext()->setClient(nullptr);
        client.reset();
        fnd::RunLoop::set_main(nullptr);
        test_support::remove_tree(dir);
    }

    ReqFileParams fileParams(const std::string& path) {
        ReqFileParams p{.url = service.url(path), .moduleId = MODULE_CHANNEL, .tag = 7};
        return p;
    }
    void waitDone(size_t count) {
        loop.run_until([&] { return target.done.size() >= count; });
    }

    CDataProxy* proxy = CDataProxy::GetInstance();
    SampleService service;
    std::string dir;
    fnd::RunLoop loop;
    std::unique_ptr<fnd::HttpClient> client;
    Recorder target;
};

TEST_F(DataProxyTest, HundredParallelDownloadsEndOnceEach) {
    std::set<unsigned> ids;
    unsigned last = 0;
    for (int i = 0; i < 100; ++i) {
        ReqFileParams p = fileParams("/data.txt?n=" + std::to_string(i));
        unsigned id = proxy->AddFileRequest(p);
        ASSERT_NE(id, 0u);
        if (last != 0) {
            EXPECT_EQ(id, last + 1);
        }
        last = id;
        ids.insert(id);
    }
    waitDone(100);
    loop.run_once();
    ASSERT_EQ(target.done.size(), 100u);
    std::set<unsigned> seen;
    for (const Done& d : target.done) {
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.tag, 7);
        EXPECT_EQ(d.kind, REQ_KIND_FILE);
        EXPECT_EQ(d.reply, "sample data reply\n");
        seen.insert(d.id);
    }
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(service.request_count("/data.txt"), 100u);
}

TEST_F(DataProxyTest, RefusalsKeepTheCallersOwnerAndUseNoId) {
    SampleReply slow;
    slow.delay = 0.5;
    service.set_reply("/data.txt", slow);
    int alive = 0;
    ReqFileParams first = fileParams("/data.txt");
    first.owner = new Owner(&alive);
    unsigned id = proxy->AddFileRequest(first);
    ASSERT_NE(id, 0u);

    ReqFileParams duplicate = fileParams("/data.txt");
    auto* mine = new Owner(&alive);
    duplicate.owner = mine;
    EXPECT_EQ(proxy->AddFileRequest(duplicate), 0u);
    ReqCommitParams duplicateCommit{.url = service.url("/data.txt"), .owner = mine};
    EXPECT_EQ(proxy->AddCommitRequest(duplicateCommit), 0u);
    ReqFileParams empty = fileParams("");
    empty.url.clear();
    empty.owner = mine;
    EXPECT_EQ(proxy->AddFileRequest(empty), 0u);
    ASSERT_TRUE(test_support::write_file(dir + "/plain", "x"));
    ReqFileParams badDir = fileParams("/pic.png");
    badDir.saveToFile = true;
    badDir.saveDir = dir + "/plain/sub";
    badDir.fileName = "pic.png";
    badDir.owner = mine;
    EXPECT_EQ(proxy->AddFileRequest(badDir), 0u);
    EXPECT_EQ(alive, 2);
    mine->Destroy();  // the caller answers its own requester and frees its record
    EXPECT_EQ(alive, 1);

    waitDone(1);
    ASSERT_EQ(target.done.size(), 1u);
    EXPECT_EQ(target.done[0].id, id);
    EXPECT_EQ(target.done[0].owner, first.owner);
    first.owner->Destroy();
    EXPECT_EQ(alive, 0);

    // After the first ended the url may be asked again, and no id was used up.
    service.clear_replies();
    ReqFileParams again = fileParams("/data.txt");
    EXPECT_EQ(proxy->AddFileRequest(again), id + 1);
    waitDone(2);
    EXPECT_EQ(target.done[1].result, 0);
}

TEST_F(DataProxyTest, CancelReportsOnTheCallersThreadAndNothingLater) {
    SampleReply slow;
    slow.delay = 1;
    service.set_reply("/data.txt", slow);
    ReqFileParams p = fileParams("/data.txt");
    unsigned id = proxy->AddFileRequest(p);
    ASSERT_NE(id, 0u);
    proxy->CancelRequest(id);
    ASSERT_EQ(target.done.size(), 1u);
    EXPECT_EQ(target.done[0].result, -1);
    EXPECT_TRUE(target.done[0].cancelled);
    EXPECT_EQ(target.failed, std::vector<unsigned>{id});
    proxy->CancelRequest(id);  // no longer in flight: nothing
    EXPECT_EQ(target.done.size(), 1u);

    // The url is free again; its reply comes after the cancelled one would have.
    ReqFileParams again = fileParams("/data.txt");
    unsigned second = proxy->AddFileRequest(again);
    ASSERT_NE(second, 0u);
    waitDone(2);
    loop.run_once();
    ASSERT_EQ(target.done.size(), 2u);
    EXPECT_EQ(target.done[1].id, second);
    EXPECT_EQ(target.done[1].result, 0);
}

// The sample service's catalogue: a reply chosen by one query parameter, and
// text replies naming the service's own base.
TEST_F(DataProxyTest, SampleCatalogueRepliesByQueryAndWithTheServicesBase) {
    const std::pair<const char*, const char*> cases[] = {
        {"/country/ip.js?region=abroad&t=1", "country=2\n"},
        {"/country/ip.js?t=2&region=home", "country=1\n"},
        {"/country/ip.js?region=../data.txt", "country=1\n"},
    };
    for (const auto& [path, reply] : cases) {
        ReqFileParams p = fileParams(path);
        size_t before = target.done.size();
        ASSERT_NE(proxy->AddFileRequest(p), 0u);
        waitDone(before + 1);
        EXPECT_EQ(target.done.back().reply, reply) << path;
    }
    ReqFileParams config = fileParams("/json1_0/app_config.json");
    ASSERT_NE(proxy->AddFileRequest(config), 0u);
    waitDone(target.done.size() + 1);
    const std::string& text = target.done.back().reply;
    EXPECT_NE(text.find("\"" + service.url("/user/background.jpg") + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("$SERVICE_BASE"), std::string::npos);
}

TEST_F(DataProxyTest, PicturesAreCheckedBeforeTheyAreWritten) {
    ASSERT_TRUE(test_support::write_file(dir + "/old.png", "previous"));
    struct Case {
        const char* path;
        const char* file;
        int result;
    } cases[] = {{"/pic.png", "pic.png", 0}, {"/pic.jpg", "pic.jpg", 0}, {"/broken.png", "old.png", -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ReqFileParams p = fileParams(c.path);
        p.saveToFile = true;
        p.saveDir = dir;
        p.fileName = c.file;
        size_t before = target.done.size();
        ASSERT_NE(proxy->AddFileRequest(p), 0u);
        waitDone(before + 1);
        EXPECT_EQ(target.done.back().result, c.result);
        std::string expected = c.result == 0
                                   ? test_support::read_file(SampleService::replies_dir() + c.path)
                                   : std::string("previous");
        EXPECT_EQ(test_support::read_file(dir + "/" + c.file), expected);
    }
}

TEST_F(DataProxyTest, PictureAnsweredWith304IsServedFromTheCache) {
    SampleReply tagged;
    tagged.etag = "v1";
    service.set_reply("/pic.png", tagged);
    ReqFileParams p = fileParams("/pic.png");
    p.saveToFile = true;
    p.saveDir = dir + "/pics";
    p.fileName = "pic.png";
    ASSERT_NE(proxy->AddFileRequest(p), 0u);
    waitDone(1);
    ASSERT_EQ(target.done[0].result, 0);
    ASSERT_EQ(unlink((dir + "/pics/pic.png").c_str()), 0);

    ASSERT_NE(proxy->AddFileRequest(p), 0u);
    waitDone(2);
    EXPECT_EQ(target.done[1].result, 0);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(test_support::read_file(dir + "/pics/pic.png"),
              test_support::read_file(SampleService::replies_dir() + "/pic.png"));
}

TEST_F(DataProxyTest, XmlRepliesReachTheModulesXmlSlots) {
    // In memory.
    ReqFileParams memory = fileParams("/list.xml");
    memory.isXml = true;
    ASSERT_NE(proxy->AddFileRequest(memory), 0u);
    waitDone(1);
    EXPECT_EQ(target.done[0].kind, REQ_KIND_FILE_XML);
    EXPECT_EQ(target.xml, kListEvents);
    EXPECT_EQ(target.xmlDone, std::vector<int>{0});

    // Saved to a file; the directory gains its "/" in the caller's record.
    target.xml.clear();
    ReqFileParams saved = fileParams("/list.xml?saved");
    saved.isXml = true;
    saved.saveToFile = true;
    saved.saveDir = dir + "/new/lists";
    saved.fileName = "list.xml";
    ASSERT_NE(proxy->AddFileRequest(saved), 0u);
    EXPECT_EQ(saved.saveDir, dir + "/new/lists/");
    waitDone(2);
    EXPECT_EQ(target.done[1].result, 0);
    EXPECT_EQ(target.xml, kListEvents);
    const std::string good = test_support::read_file(SampleService::replies_dir() + "/list.xml");
    EXPECT_EQ(test_support::read_file(dir + "/new/lists/list.xml"), good);

    // A reply that does not parse leaves the saved file as it was.
    ASSERT_TRUE(test_support::write_file(service.state_dir() + "/cut.xml", "<list count=\"2\"><item id=\"1\">fir"));
    SampleReply cut;
    cut.body_file = service.state_dir() + "/cut.xml";
    service.set_reply("/list.xml", cut);
    ASSERT_NE(proxy->AddFileRequest(saved), 0u);
    waitDone(3);
    EXPECT_EQ(target.done[2].result, 0);
    ASSERT_EQ(target.xmlDone.size(), 3u);
    EXPECT_NE(target.xmlDone[2], 0);
    EXPECT_EQ(test_support::read_file(dir + "/new/lists/list.xml"), good);
    EXPECT_FALSE(exists(dir + "/new/lists/list.xml.new"));
    service.clear_replies();
    target.xmlDone.clear();

    // A saved file read again; a missing one gives -1.
    target.xml.clear();
    ReqXmlParams x;
    x.moduleId = MODULE_CHANNEL;
    EXPECT_EQ(proxy->ParseXmlFile(dir + "/new/lists/list.xml", x), 0);
    EXPECT_EQ(target.xml, kListEvents);
    EXPECT_EQ(proxy->ParseXmlFile(dir + "/none.xml", x), -1);
    EXPECT_EQ(target.xmlDone, (std::vector<int>{0, -1}));
    x.moduleId = MODULE_SEARCH;
    EXPECT_EQ(proxy->ParseXmlFile(dir + "/new/lists/list.xml", x), -1);
    EXPECT_EQ(target.xmlDone.size(), 2u);

    // A file flag clear ignores the XML flag.
    ReqFileParams plain = fileParams("/list.xml?plain");
    plain.isFile = false;
    plain.isXml = true;
    ASSERT_NE(proxy->AddFileRequest(plain), 0u);
    waitDone(4);
    EXPECT_EQ(target.done[3].kind, REQ_KIND_FILE_NOT_FILE);
    EXPECT_EQ(target.xmlDone.size(), 2u);
}

TEST_F(DataProxyTest, CommitsPostTheirTextAndOnly200Succeeds) {
    ReqCommitParams c{
        .url = service.url("/list.xml"), .body = "a=1&name=\xe4\xb8\xad", .moduleId = MODULE_CHANNEL, .isXml = true};
    ASSERT_NE(proxy->AddCommitRequest(c), 0u);
    waitDone(1);
    EXPECT_EQ(target.done[0].result, 0);
    EXPECT_EQ(target.done[0].kind, REQ_KIND_COMMIT_XML);
    EXPECT_EQ(target.xml, kListEvents);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=1&name=?");
    EXPECT_EQ(requests[0].header("Content-Length"), "10");

    SampleReply notModified;
    notModified.status = 304;
    service.set_reply("/list.xml", notModified);
    target.xml.clear();
    ASSERT_NE(proxy->AddCommitRequest(c), 0u);
    waitDone(2);
    EXPECT_EQ(target.done[1].result, -1);
    EXPECT_TRUE(target.xml.empty());
    EXPECT_EQ(target.xmlDone.size(), 1u);
    EXPECT_TRUE(target.failed.empty());
}

TEST_F(DataProxyTest, FileRequestWithMethodPostSendsItsHeaders) {
    ReqFileParams p = fileParams("/data.txt");
    p.method = "Post";
    p.body = "k=v";
    ASSERT_NE(proxy->AddFileRequest(p), 0u);
    waitDone(1);
    EXPECT_EQ(target.done[0].result, 0);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "k=v");
    EXPECT_EQ(requests[0].header("charset"), "utf-8");
    EXPECT_EQ(requests[0].header("Content-Length"), "3");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(service.port()));
    std::string cookie = requests[0].header("Cookie");
    ASSERT_FALSE(cookie.empty());
    EXPECT_NO_THROW((void)std::stol(cookie));
}

TEST_F(DataProxyTest, SavedDownloadTakesTheServerTimeFromTheDateHeader) {
    SampleReply dated;
    dated.date = "Sun, 06 Nov 1994 08:49:37 GMT";
    service.set_reply("/data.txt", dated);
    ReqFileParams p = fileParams("/data.txt");
    p.saveToFile = true;
    p.saveDir = dir;
    p.fileName = "data.txt";
    ASSERT_NE(proxy->AddFileRequest(p), 0u);
    waitDone(1);
    EXPECT_EQ(target.done[0].result, 0);
    EXPECT_EQ(target.done[0].serverTime, 784111777);
    EXPECT_EQ(test_support::read_file(dir + "/data.txt"), "sample data reply\n");

    // No Date header leaves 0; an error status reports -1 and keeps the file.
    SampleReply bare;
    bare.no_date = true;
    service.set_reply("/data.txt", bare);
    ASSERT_NE(proxy->AddFileRequest(p), 0u);
    waitDone(2);
    EXPECT_EQ(target.done[1].serverTime, 0);
    SampleReply broken;
    broken.status = 500;
    service.set_reply("/data.txt", broken);
    ASSERT_NE(proxy->AddFileRequest(p), 0u);
    waitDone(3);
    EXPECT_EQ(target.done[2].result, -1);
    EXPECT_EQ(test_support::read_file(dir + "/data.txt"), "sample data reply\n");
}

TEST_F(DataProxyTest, NetworkFailuresAndTimeOutsReportMinusOne) {
    SampleReply slow;
    slow.delay = 3;
    service.set_reply("/slow.xml", slow);
    ReqCommitParams timedOut{.url = service.url("/slow.xml"), .timeOut = 1, .moduleId = MODULE_CHANNEL, .isXml = true};
    ReqCommitParams refused = timedOut;
    refused.url = "http://127.0.0.1:" + std::to_string(test_support::free_port()) + "/x.xml";
    ReqFileParams badScheme = fileParams("/x");
    badScheme.url = "ftp://127.0.0.1/x";
    ASSERT_NE(proxy->AddCommitRequest(timedOut), 0u);
    ASSERT_NE(proxy->AddCommitRequest(refused), 0u);
    ASSERT_NE(proxy->AddFileRequest(badScheme), 0u);
    waitDone(3);
    for (const Done& d : target.done) {
        EXPECT_EQ(d.result, -1);
        EXPECT_FALSE(d.cancelled);
    }
    EXPECT_TRUE(target.failed.empty());
    EXPECT_TRUE(target.xmlDone.empty());
}

TEST_F(DataProxyTest, ReplyForAnUnloadedModuleOnlyFreesItsOwner) {
    int alive = 0;
    for (_tagEnumModuleID module : {MODULE_NONE, MODULE_DETAIL}) {
        SCOPED_TRACE(module);
        ReqFileParams p = fileParams("/data.txt?module=" + std::to_string(module));
        p.moduleId = module;
        p.owner = new Owner(&alive);
        ASSERT_NE(proxy->AddFileRequest(p), 0u);
        loop.run_until([&] { return alive == 0; });
    }
    EXPECT_TRUE(target.done.empty());
}

TEST_F(DataProxyTest, RegisteringTwiceKeepsTheFirstTarget) {
    Recorder other;
    EXPECT_EQ(proxy->RegisterCallBackTarget(MODULE_CHANNEL, &other), 0);
    ReqFileParams p = fileParams("/data.txt");
    ASSERT_NE(proxy->AddFileRequest(p), 0u);
    waitDone(1);
    EXPECT_TRUE(other.done.empty());
}

TEST(HttpRequestContextTest, PictureChecks) {
    const std::string sig("\x89PNG\r\n\x1a\n", 8);
    const std::string iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    struct Case {
        std::string data;
        bool png, jpeg;
    } cases[] = {
        {"", false, false},
        {sig + "abcd", false, false},  // 12 bytes with the signature, no IEND
        {sig + iend, true, false},
        {sig + "x" + iend.substr(0, 11) + "\x83", false, false},
        {"\xff\xd8\xff\xd9", false, true},
        {"\xff\xd8\xd9", false, false},
        {"\xff\xd8\x00\x00\xff\xd8", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpRequestContext::isPNGValid(c.data), c.png) << testing::PrintToString(c.data);
        EXPECT_EQ(HttpRequestContext::isJPEGValid(c.data), c.jpeg) << testing::PrintToString(c.data);
    }
}

TEST(HttpRequestContextTest, OverseasHostReplacement) {
    HttpRequestContext context;
    HttpOverseasHosts hosts;
    hosts.listHost = "list.example.cn";
    hosts.overseasListHost = "list.example.com";
    hosts.dataHost = "data.example.cn";
    hosts.overseasDataHost = "data.example.com";
    context.setOverseasHosts(hosts);
    const std::string list = "http://list.example.cn/a?h=list.example.cn";
    EXPECT_EQ(context.replacedUrl(list), list);  // off by default
    context.setRepalceDomain(true);
    EXPECT_EQ(context.replacedUrl(list), "http://list.example.com/a?h=list.example.com");
    EXPECT_EQ(context.replacedUrl("http://data.example.cn"), "http://data.example.com");
    EXPECT_EQ(context.replacedUrl("http://other.example.cn/list.example.cn"),
              "http://other.example.cn/list.example.cn");
    EXPECT_EQ(context.replacedUrl("https://list.example.cn/a"), "https://list.example.cn/a");
}

}  // namespace
