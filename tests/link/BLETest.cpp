/*
 * Drives the Bluetooth link to the camera over a simulated radio and checks how messages are cut
 * into packets and joined again. A message goes out in packets of at most 20 bytes: the first has
 * three header bytes (sequence, command, length) and the later ones only their sequence number.
 * BLEDataPackageReader reverses this for notifications and hands each finished text to its
 * observer. Time is virtual, so a test starts something, advances the clock and then looks at the
 * result.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/BLE.h"
#include "link/BLEDataPackageReader.h"
#include "link/KSBLEDevice.h"
#include "link/KSLBECommandCenter.h"
#include "platform/RunLoop.h"
#include "platform/services/BleRadio.h"
#include "platform/services/SimulatedPeripheral.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using platform::BleUuid;
using platform::Data;

namespace {

Data bytes(const std::string& s) { return Data(s.begin(), s.end()); }
// A repeating alphabet. Its period of 26 fits neither the 17 nor the 19 bytes that a packet
// carries, so swapped or shifted packets show up in a comparison.
Data text(std::size_t n) {
    Data d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>('a' + i % 26);
    return d;
}
// Taking a list of Data lets the tests write a header in braces beside its payload, as in {0x00,
// 'A', 0x28}.
Data concat(std::initializer_list<Data> parts) {
    Data out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct DisconnectCounter : BLEDelegate {
    int count = 0;
    void bleDidDisconnect() override { ++count; }
};

// The camera on the simulated radio: service fff0 with fff1 (write without response) and fff2
// (read and notify).
std::shared_ptr<platform::SimulatedPeripheral> cameraPeripheral(const std::string& id = BLE::kCameraPeripheralIdentifier) {
    return std::make_shared<platform::SimulatedPeripheral>(
        id, "DashCam K27", -61,
        std::vector<platform::SimulatedPeripheral::Service>{
            {BleUuid::from(BLE::kServiceUuid),
             {{BleUuid::from(BLE::kWriteCharacteristicUuid), platform::kBlePropertyWriteWithoutResponse, {}},
              {BleUuid::from(BLE::kNotifyCharacteristicUuid), platform::kBlePropertyRead | platform::kBlePropertyNotify,
               {}}}}});
}

class BLETest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // Switched on before the radio and the link are used, so that scans and delays of several
        // seconds cost no real time.
        platform::RunLoop::main().setVirtualTime(true);
        camera = cameraPeripheral();
        platform::BleRadio::shared().add(camera);
        ble = BLE::sharedBLEInstance();
        // The link is a shared instance, so its reader gets this fixture's observer anew for each
        // test.
        ble->dataReader().setMessageObserver([this](const std::optional<std::string>& m) { messages.push_back(m); });
        advance(1ms);  // the central learns the adapter's state
    }
    void TearDown() override {
        ble.reset();
        TestHome::TearDown();
    }
    void advance(std::chrono::milliseconds d) { platform::RunLoop::main().advance(d); }

    // Scans, connects to the camera and lets the discovery run to its end.
    void connect() {
        // An assertion in a helper ends only the helper. The tests therefore check for themselves
        // that the connection stands, or would fail on the packets that are missing.
        ASSERT_EQ(ble->findBLEPeripherals(3), 0);
        advance(3s);
        // After the 3 seconds of the scan comes the central's own delay for connecting. The 10 ms
        // on top leave room for the discovery and the first writes.
        advance(platform::BleCentralManager::kConnectDelay + 10ms);
    }
    std::vector<Data> written() const {
        std::vector<Data> out;
        for (const auto& w : camera->writes()) out.push_back(w.bytes);
        return out;
    }

    std::shared_ptr<platform::SimulatedPeripheral> camera;
    std::shared_ptr<BLE> ble;
    // An entry without a value stands for a message whose bytes were not valid text.
    std::vector<std::optional<std::string>> messages;
};

TEST_F(BLETest, ConnectsToTheCameraAndSendsItsTwoCommandsIn17BytePackets) {
    EXPECT_EQ(BLE::sharedBLEInstance(), ble);
    connect();
    ASSERT_TRUE(ble->activePeripheral());
    EXPECT_EQ(ble->activePeripheral()->identifier(), BLE::kCameraPeripheralIdentifier);
    ASSERT_TRUE(ble->activeWriteWithoutResponseCBCharacteristic());
    ASSERT_TRUE(ble->activeReadCBCharacteristic());
    EXPECT_TRUE(camera->isNotifying(BleUuid::from(BLE::kNotifyCharacteristicUuid)));
    EXPECT_FALSE(ble->isConnected());  // the link never says so

    // "custom=1&cmd=4006" is 17 bytes: one full packet, sequence 0, command byte, length 0x11.
    auto w = written();
    // The link sends both commands by itself once the discovery is done; the test has sent nothing
    // yet.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], concat({{0x00, BLE::kNoCommandByte, 0x11}, bytes("custom=1&cmd=4006")}));
    EXPECT_EQ(w[1], concat({{0x00, BLE::kNoCommandByte, 0x11}, bytes("custom=1&cmd=3002")}));
    EXPECT_EQ(w[0].size(), 20u);
    ASSERT_EQ(ble->ksBLEDevices().size(), 1u);
    EXPECT_EQ(ble->ksBLEDevices()[0].name(), "DashCam K27");
    EXPECT_EQ(ble->ksBLEDevices()[0].rssi(), -61);
}

TEST_F(BLETest, LongerMessagesAreFramedIn20BytePacketsOnTheWire) {
    connect();
    // Drops the two commands sent on connecting, which would otherwise count among the packets
    // below.
    camera->clearWrites();

    Data forty = text(40);
    // 40 bytes split into 17, 19 and 4. The length byte in the first packet is that of the whole
    // message, 0x28, and not of the packet.
    ble->sendDataAsNSData(forty, {'A'});
    advance(1ms);
    auto w = written();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], concat({{0x00, 'A', 0x28}, Data(forty.begin(), forty.begin() + 17)}));
    EXPECT_EQ(w[1], concat({{0x01}, Data(forty.begin() + 17, forty.begin() + 36)}));
    EXPECT_EQ(w[2], concat({{0x02}, Data(forty.begin() + 36, forty.end())}));

    camera->clearWrites();
    Data threeHundred = text(300);
    // Only the first character of the command text is used, so "Bz" sends B.
    ble->sendDataAsNSString(std::string(threeHundred.begin(), threeHundred.end()), std::string("Bz"));
    advance(1ms);
    w = written();
    ASSERT_EQ(w.size(), 16u);  // 1 + ceil(283 / 19)
    EXPECT_EQ(w[0][1], 'B');
    EXPECT_EQ(w[0][2], 44);    // 300 modulo 256
    Data joined(w[0].begin() + 3, w[0].end());
    for (std::size_t k = 1; k < w.size(); ++k) {
        EXPECT_EQ(w[k][0], k);
        EXPECT_LE(w[k].size(), 20u);
        joined.insert(joined.end(), w[k].begin() + 1, w[k].end());
    }
    EXPECT_EQ(joined, threeHundred);
    // After the first 17 bytes, 283 remain. Fourteen packets of 19 take 266 of them, which leaves
    // 17 and the sequence byte for the last one.
    EXPECT_EQ(w.back().size(), 18u);

    // The packing itself, for sizes around the packet edges (36 bytes: two full packets).
    struct Case {
        std::size_t length, packets, lastSize;
    };
    // An empty message still makes one packet, the bare header of 3 bytes. 18 bytes spill one byte
    // into a second packet, which makes 2 with its sequence number. 36 fill two packets exactly,
    // and no empty third one may follow.
    for (auto c : {Case{0, 1, 3}, Case{17, 1, 20}, Case{18, 2, 2}, Case{36, 2, 20}, Case{37, 3, 2}}) {
        auto packets = BLE::packNSDataToSend(text(c.length), {});
        EXPECT_EQ(packets.size(), c.packets) << c.length;
        EXPECT_EQ(packets.back().size(), c.lastSize) << c.length;
    }
}

TEST_F(BLETest, NotificationsAreReassembledAndCutTo20Bytes) {
    connect();
    const BleUuid fff2 = BleUuid::from(BLE::kNotifyCharacteristicUuid);
    messages.clear();
    Data forty = text(40);
    for (const auto& p : BLE::packNSDataToSend(forty, {})) {
        ASSERT_TRUE(camera->notify(fff2, p));
        // Lets each notification arrive before the next is sent.
        advance(1ms);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(forty.begin(), forty.end()));

    // A notification longer than 20 bytes: only its first 20 reach the reader.
    messages.clear();
    const Data twentyFive = text(25);
    // The packet is 28 bytes long and announces 25. Cut to 20 it brings only 17 of them, so the
    // message has to stay open.
    Data longFirst = concat({{0x00, 0x00, 25}, twentyFive});
    camera->notify(fff2, longFirst);
    advance(1ms);
    EXPECT_EQ(ble->dataReader().appdataSizeRead(), 17u);
    // Sends the 8 missing bytes under the next sequence number. Had the first packet arrived
    // whole, the message would already be complete and this one would be dropped.
    camera->notify(fff2, concat({{0x01}, Data(twentyFive.begin() + 17, twentyFive.end())}));
    advance(1ms);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string("abcdefghijklmnopqrstuvwxy"));
}

TEST_F(BLETest, ReaderKeepsOrderAndDropsWhatIsOutOfOrder) {
    BLEDataPackageReader reader;
    std::vector<std::optional<std::string>> got;
    reader.setMessageObserver([&](const std::optional<std::string>& m) { got.push_back(m); });
    auto forty = BLE::packNSDataToSend(text(40), {});

    reader.pushData(forty[0]);
    reader.pushData(forty[1]);
    EXPECT_TRUE(got.empty());
    reader.pushData(forty[2]);
    ASSERT_EQ(got.size(), 1u);
    // A finished message sets the reader back, so the next packet has to be a first one again.
    EXPECT_EQ(reader.sequenceNumberNext(), 0);

    // 0 then 2 drops the message; the following 1 is dropped too, since a 0 is expected.
    got.clear();
    reader.pushData(forty[0]);
    reader.pushData(forty[2]);
    EXPECT_EQ(reader.sequenceNumberNext(), 0);
    reader.pushData(forty[1]);
    EXPECT_EQ(reader.sequenceNumberNext(), 0);
    EXPECT_TRUE(got.empty());

    // A first packet while a message is under way drops both.
    reader.pushData(forty[0]);
    // The second 0 arrives where a 1 is expected. It is not taken as the start of a new message,
    // so the sender has to begin once more.
    reader.pushData(forty[0]);
    EXPECT_EQ(reader.sequenceNumberNext(), 0);
    EXPECT_TRUE(reader.dataPackages().empty());

    // Length 5 with 17 bytes aboard completes at once with 5 bytes.
    reader.pushData(concat({{0x00, 0x07, 0x05}, text(17)}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string("abcde"));

    // Length 0 never completes; the next packet out of order drops it.
    got.clear();
    reader.pushData(concat({{0x00, 0x00, 0x00}, text(17)}));
    EXPECT_EQ(reader.sequenceNumberNext(), 1);
    reader.pushData(concat({{0x05}, text(3)}));
    EXPECT_EQ(reader.sequenceNumberNext(), 0);
    EXPECT_TRUE(got.empty());

    // Packets too short for their header change nothing.
    reader.pushData(forty[0]);
    reader.pushData({});
    // This one has the awaited number but no payload, and the next lacks its length byte. Neither
    // may advance the reader or drop the message under way, which is why 1 is still expected
    // afterwards.
    reader.pushData({0x01});
    reader.pushData({0x00, 0x01});
    EXPECT_EQ(reader.sequenceNumberNext(), 1);

    // 300 bytes announce 44: the reader stops after 44 of them.
    BLEDataPackageReader longReader;
    std::vector<std::optional<std::string>> long1;
    longReader.setMessageObserver([&](const std::optional<std::string>& m) { long1.push_back(m); });
    auto three = BLE::packNSDataToSend(text(300), {});
    // Two packets bring 36 bytes and the third makes 55, so the message completes there and the 11
    // bytes beyond 44 are cut off.
    for (int i = 0; i < 3; ++i) longReader.pushData(three[i]);
    ASSERT_EQ(long1.size(), 1u);
    EXPECT_EQ(long1[0]->size(), 44u);

    // Bytes that are not UTF-8 complete as no text.
    got.clear();
    // The short packets above left a message under way. Without the reset, the next first packet
    // would be out of order and would drop both.
    reader.resetDataPackages();
    // 0xff and 0xfe never occur in UTF-8. The observer is still called once, with no value, so a
    // receiver has to expect that.
    reader.pushData({0x00, 0x00, 0x02, 0xff, 0xfe});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]);
}

TEST_F(BLETest, StartFailsWhenOffAndDisconnectionIsReportedOnce) {
    platform::BleRadio::shared().setState(platform::BleRadio::PoweredOff);
    // The change of state reaches the central through the run loop, so the link would not know of
    // it before this.
    advance(1ms);
    EXPECT_EQ(ble->findBLEPeripherals(3), -1);
    EXPECT_FALSE(ble->CM()->isScanning());
    platform::BleRadio::shared().setState(platform::BleRadio::PoweredOn);
    advance(1ms);

    auto counter = std::make_shared<DisconnectCounter>();
    ble->setDelegate(counter);
    connect();
    // The camera ends the connection here, not the app, and the delegate has to hear of it.
    camera->disconnect();
    advance(1s);
    EXPECT_EQ(counter->count, 1);
    // Long enough for a second report, a new scan or a reconnection to show up if there were one.
    advance(10s);
    EXPECT_FALSE(ble->CM()->isScanning());  // no new scan, no reconnection
    EXPECT_EQ(counter->count, 1);
}

TEST_F(BLETest, OnlyTheKnownCameraIsConnectedAndTheListKeepsItsPlaces) {
    platform::BleRadio::shared().remove(BLE::kCameraPeripheralIdentifier);
    // The same name and services as the camera's but another identifier, so the identifier alone
    // decides whether to connect.
    auto stranger = cameraPeripheral("11111111-2222-4333-8444-555555555555");
    platform::BleRadio::shared().add(stranger);
    ASSERT_EQ(ble->findBLEPeripherals(2), 0);
    advance(2s);
    // Once the scan is over, a connection begun by mistake gets time to show.
    advance(1s);
    EXPECT_FALSE(stranger->isConnected());
    EXPECT_TRUE(ble->activePeripheral() == nullptr);
    // Seen at every advertisement, kept once, at its first place.
    EXPECT_EQ(ble->peripherals().size(), 1u);
    EXPECT_EQ(ble->ksBLEDevices().size(), 1u);
    EXPECT_EQ(ble->ksBLEDevices()[0].uuid(), "11111111-2222-4333-8444-555555555555");
}

TEST_F(BLETest, SmallHelpersAndTheArchivableDevice) {
    EXPECT_EQ(BLE::CBUUIDToString(BleUuid::from("fff0")), "fff0");
    auto full = BleUuid::from("8E1B2F64-0C5D-4B8A-9F3E-2A7C6D1E5B90");
    EXPECT_EQ(BLE::CBUUIDToString(full), "8E1B2F64-0C5D-4B8A-9F3E-2A7C6D1E5B90");
    // The two helpers differ in case: this one gives lower case, while CBUUIDToString leaves the
    // capitals.
    EXPECT_EQ(BLE::NSStringFromCBUUID(full), "8e1b2f64-0c5d-4b8a-9f3e-2a7c6d1e5b90");
    EXPECT_EQ(BLE::NSStringFromCBUUID(BleUuid::from("FFF1")), "fff1");
    // Exchanges the two bytes of a 16-bit value.
    EXPECT_EQ(BLE::swap(0x1234), 0x3412);
    EXPECT_EQ(ble->frameworkVersion(), 0x0200);
    // A number outside the known states gets a text of its own.
    EXPECT_EQ(BLE::centralManagerStateToString(9), "State unknown");
    EXPECT_NE(BLE::centralManagerStateToString(5), BLE::centralManagerStateToString(4));

    EXPECT_TRUE(BLE::get20BitsCMDNSDataFromNSString("").empty());
    auto cmd = BLE::get20BitsCMDNSDataFromNSString("cmd=3002");
    ASSERT_EQ(cmd.size(), 20u);
    // The text has 8 characters, so 12 filler bytes go in front of it to reach 20. An empty text
    // stays empty and is not padded, and one longer than 20 is not cut.
    EXPECT_EQ(Data(cmd.begin(), cmd.begin() + 12), Data(12, BLE::kFillerByte));
    EXPECT_EQ(BLE::get20BitsCMDNSDataFromNSString(std::string(25, 'x')).size(), 25u);

    KSBLEDevice d;
    d.setUuid("U");
    d.setName("N");
    d.setRssi(-70);
    auto back = KSBLEDevice::initWithCoder(d.encodeWithCoder());
    EXPECT_EQ(back.uuid(), "U");
    EXPECT_EQ(back.name(), "N");
    EXPECT_EQ(back.rssi(), -70);
    // A stored value of the wrong type is read as 0 and does not make the decoding fail.
    EXPECT_EQ(KSBLEDevice::initWithCoder({{"rssi", "loud"}}).rssi(), 0);

    // The unfinished centre never scans and records nothing.
    auto centre = KSLBECommandCenter::sharedInstace();
    EXPECT_EQ(centre, KSLBECommandCenter::sharedInstace());
    EXPECT_EQ(centre->scanOptions()["allowDuplicates"], true);
    centre->initBTManager();
    auto manager = centre->btManager();
    // A second call has to keep the manager that is already there, or whoever holds the first one
    // would be left with a stale object.
    centre->initBTManager();
    EXPECT_EQ(centre->btManager(), manager);
    centre->startScanning();
    EXPECT_EQ(centre->status(), 1);
    advance(1s);
    EXPECT_FALSE(manager->isScanning());
    EXPECT_EQ(centre->recordedPeripheralCount(), 0u);
}

}  // namespace
