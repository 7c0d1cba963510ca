// The record that ties a board description to one BIOS: the same whatever logo the BIOS
// holds, different for another BIOS, and the identification text read from the system
// BIOS module.

#include "biosrecord.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

namespace {

using award::Bytes;
using toolfixture::ImagePlan;
using toolfixture::MakeBmp;
using toolfixture::MakeImage;

award::BiosRecord Record(const Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    return award::RecordBios(image, info);
}

// The image with its chain rewritten: a logo of `logoBytes` put in (or taken out when
// empty), and the EPA logo replaced when `epa` is given.
Bytes Edited(const Bytes& image, const Bytes& logo, const Bytes* epa = nullptr)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    std::vector<Bytes> modules;
    const std::vector<Bytes> all = award::ChainModules(image, info);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint16_t id = info.modules[i].header.id;
        if (id == award::kLogoId)
            continue;
        modules.push_back(id == award::kEpaLogoId && epa ? award::MakeModule(id, "AwardBmp.bmp", *epa) : all[i]);
    }
    if (!logo.empty())
        modules.push_back(award::MakeModule(award::kLogoId, "bios.Bmp", logo));
    Bytes edited = image;
    EXPECT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
    return edited;
}

// Whatever logos an edit puts in or takes out, in every layout real images show and with
// or without the compressed-area checksum, the record stays.
TEST(BiosRecord, StaysThroughLogoEdits)
{
    for (const toolfixture::RealLayout& layout : toolfixture::RealLayouts()) {
        const Bytes original = MakeImage(layout.plan);
        const award::BiosRecord before = Record(original);
        const Bytes withLogo = Edited(original, MakeBmp(640, 464, 4, 1));
        ASSERT_NE(withLogo, original);
        const Bytes epa = MakeBmp(136, 84, 4, 3, 9);
        const Bytes both = Edited(withLogo, MakeBmp(640, 480, 8, 2), &epa);
        for (const Bytes* image : {&withLogo, &both}) {
            const award::BiosRecord after = Record(*image);
            EXPECT_TRUE(after.SameBios(before)) << layout.name;
            EXPECT_EQ(after.sum, before.sum) << layout.name;
        }
    }
}

// Another board's BIOS differs in its system BIOS, its boot block or its size; each
// gives another record.
TEST(BiosRecord, TellsAnotherBios)
{
    const Bytes mine = MakeImage(ImagePlan{});
    const award::BiosRecord record = Record(mine);

    ImagePlan otherSystem;
    otherSystem.modules[0].data[100] ^= 0x5A;
    Bytes otherBoot = mine;
    otherBoot[otherBoot.size() - 200] ^= 0x01;
    ImagePlan smaller;
    smaller.size = 128 * 1024;
    smaller.modules.pop_back();
    for (const Bytes& other : {MakeImage(otherSystem), otherBoot, MakeImage(smaller)})
        EXPECT_FALSE(Record(other).SameBios(record));
}

// The identification text is the date-and-board line of the system BIOS module; a module
// without one gives none, and the description then names the size and the record.
TEST(BiosRecord, ReadsTheIdentificationText)
{
    ImagePlan plan;
    const std::string id = "08/07/2001-i815-W83627-6A69RP4BC-00";
    Bytes& system = plan.modules[0].data;
    std::copy(id.begin(), id.end(), system.begin() + 5000);
    system[5000 + id.size()] = 0;
    const award::BiosRecord named = Record(MakeImage(plan));
    EXPECT_EQ(named.idText, id);
    EXPECT_EQ(award::DescribeBios(named).rfind("the BIOS " + id + " (256 KiB, record ", 0), 0u)
        << award::DescribeBios(named);

    const award::BiosRecord unnamed = Record(MakeImage(ImagePlan{}));
    EXPECT_EQ(unnamed.idText, "");
    EXPECT_EQ(award::DescribeBios(unnamed).rfind("a 256 KiB BIOS (record ", 0), 0u) << award::DescribeBios(unnamed);
}

TEST(BiosRecord, SumsReadBackAsWritten)
{
    for (const std::uint32_t sum : {0u, 0x1A2B3C4Du, 0xFFFFFFFFu})
        EXPECT_EQ(award::ParseBiosSum(award::FormatBiosSum(sum)), sum);
    for (const char* bad : {"", "1A2B3C4D", "0x1A2B3C4", "0x1A2B3C4DE", "0x1A2B3C4G"})
        EXPECT_FALSE(award::ParseBiosSum(bad)) << bad;
}

} // namespace
