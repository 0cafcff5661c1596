/*
 * Writes model objects to a keyed archive and reads them back, then checks what the archiver and
 * unarchiver refuse. Movie supplies the two halves of the round trip, encode_with and init_with,
 * which meet only through their key strings. Its class has to be registered before reading,
 * because an object of an unknown class comes back as nil.
 */
#include "host/foundation/archive.h"

#include <gtest/gtest.h>

#include "host/foundation/env_test_support.h"
#include "host/foundation/plist.h"

namespace {

using fnd::Value;

// A model written under fixed keys, as the movie lists are.
class Movie : public fnd::Subclass<Movie>, public fnd::Codable {
public:
    static const fnd::Class& class_info() {
        // A function-local static is built once, on first use, so each caller gets a reference to
        // the same descriptor.
        static const fnd::Class cls = fnd::Class::make<Movie>("ArchiveTestMovie");
        return cls;
    }
    int movie_id = 0;
    float score = 0;
    bool seen = false;
    Value name;  // nil when absent
    Value episodes;

    // The keys and value kinds here must match those in init_with; a key changed on one side only
    // would lose that field on reading.
    void encode_with(fnd::KeyedArchiver& a) const override {
        a.encode_int("movieId", movie_id);
        a.encode_object("name", name);
        a.encode_float("score", score);
        a.encode_bool("seen", seen);
        a.encode_object("episodes", episodes);
    }
    void init_with(const fnd::KeyedUnarchiver& u) override {
        movie_id = u.decode_int("movieId");
        name = u.decode_object("name");
        score = u.decode_float("score");
        seen = u.decode_bool("seen");
        episodes = u.decode_object("episodes");
    }
};

// Has class information but no Codable base, so the archiver can name the class in its error but
// has no way to encode it.
class NotCodable : public fnd::Subclass<NotCodable> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<NotCodable>("ArchiveTestPlain");
        return cls;
    }
};

std::shared_ptr<Movie> movie(int id, Value name, float score) {
    auto m = std::make_shared<Movie>();
    m->movie_id = id;
    m->name = std::move(name);
    m->score = score;
    return m;
}

TEST(KeyedArchive, AnArrayOfModelsComesBackFieldByField) {
    fnd::register_codable(Movie::class_info());
    auto a = movie(7, "大话西游", 8.5f);
    a->seen = true;
    auto b = movie(8, Value(), 0);
    // The list mixes a nested model, a nil and a dictionary that uses "$class", the key archives
    // themselves use to mark objects. The reader must not take that dictionary for an object.
    b->episodes = Value::array({movie(9, "第1集", 1.25f), Value(), Value::dictionary({{"$class", "fake"}})});
    envtest::TempDir dir;
    std::string path = dir.file("channel.archive"), error;
    ASSERT_TRUE(fnd::KeyedArchiver::archive_to_file(path, Value::array({a, b, "plain"}), &error)) << error;

    auto back = fnd::KeyedUnarchiver::unarchive_file(path, &error);
    ASSERT_TRUE(back) << error;
    // An ASSERT, because the at() calls below rely on there being three elements.
    ASSERT_EQ(back->count(), 3u);
    auto a2 = back->at(0).object_as<Movie>();
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->movie_id, 7);
    EXPECT_EQ(a2->name.text(), "大话西游");
    // 8.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(a2->score, 8.5f);
    EXPECT_TRUE(a2->seen);
    auto b2 = back->at(1).object_as<Movie>();
    ASSERT_TRUE(b2);
    EXPECT_TRUE(b2->name.is_nil());  // absent key: nil, not ""
    ASSERT_EQ(b2->episodes.count(), 3u);
    EXPECT_EQ(b2->episodes.at(0).object_as<Movie>()->name.text(), "第1集");
    EXPECT_TRUE(b2->episodes.at(1).is_nil());
    EXPECT_EQ(b2->episodes.at(2)["$class"].text(), "fake");  // a plain dictionary stays one
    EXPECT_EQ(back->at(2).text(), "plain");
}

TEST(KeyedArchive, RefusesWhatItCannotWriteOrRead) {
    std::string error;
    EXPECT_FALSE(fnd::KeyedArchiver::archive(Value::array({std::make_shared<NotCodable>()}), &error));
    EXPECT_NE(error.find("ArchiveTestPlain"), std::string::npos);

    // The first input is a valid plist whose top level is an array rather than an archive
    // dictionary; the next is no plist at all.
    EXPECT_FALSE(fnd::KeyedUnarchiver::unarchive(*fnd::plist::write(Value::array({1})), &error));
    EXPECT_FALSE(fnd::KeyedUnarchiver::unarchive("junk", &error));
    // The "$archive" and "$version" entries equal those of the case below, which is read, so the
    // refusal must come from the bare dictionary under "$root".
    auto odd = fnd::plist::write(Value::dictionary(
        {{"$archive", "keyed"}, {"$version", 1}, {"$root", Value::dictionary({{"x", 1}})}}));
    EXPECT_FALSE(fnd::KeyedUnarchiver::unarchive(*odd, &error));

    // An object of a class this process does not know reads as nil.
    auto unknown = fnd::plist::write(Value::dictionary(
        {{"$archive", "keyed"}, {"$version", 1},
         {"$root", Value::array({Value::dictionary({{"$class", "Nobody"}, {"$fields", Value::dictionary({})}})})}}));
    auto back = fnd::KeyedUnarchiver::unarchive(*unknown, &error);
    // One unknown class does not fail the whole archive: the array is returned and only that
    // element is nil.
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->at(0).is_nil());
}

}  // namespace
