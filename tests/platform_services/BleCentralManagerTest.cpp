/*
 * Runs a Bluetooth central against a simulated camera and checks what its delegates are told. The
 * fixture puts the device on a shared simulated radio, creates the central and moves virtual time,
 * so that state changes, scan results, connections and notifications arrive at known moments. A
 * recorder serves as delegate of both the central and the peripheral and keeps the callbacks in
 * one ordered list. Requests made in the wrong state are looked for in the journal, where they
 * appear as misuse.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/RunLoop.h"
#include "platform/services/BleCentralManager.h"
#include "platform/services/BleRadio.h"
#include "platform/services/Journal.h"
#include "platform/services/SimulatedPeripheral.h"

using namespace std::chrono_literals;
using namespace platform;

namespace {

// All three are written in the long form of 16-bit Bluetooth ids, so they are equal to their short
// forms: this one is FFF0, the next two FFF1 and FFF2.
const BleUuid kService = BleUuid::from("0000fff0-0000-1000-8000-00805f9b34fb");
const BleUuid kWrite = BleUuid::from("0000fff1-0000-1000-8000-00805f9b34fb");
const BleUuid kNotify = BleUuid::from("0000fff2-0000-1000-8000-00805f9b34fb");

// Records every callback by name.
struct Recorder : BleCentralManagerDelegate, BlePeripheralDelegate {
    std::vector<std::string> events;
    std::vector<std::shared_ptr<BlePeripheral>> discovered;
    std::vector<Data> values;
    // Overwritten by each failed connection or disconnection, also with an empty value when the
    // callback carries no error.
    std::optional<Error> lastError;

    void centralManagerDidUpdateState(BleCentralManager& c) override { events.push_back("state " + std::to_string(c.state())); }
    void centralManagerDidDiscoverPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>& p,
                                             const nlohmann::json& ad, int rssi) override {
        // The advertised name may be absent, in which case an empty string takes its place.
        events.push_back("discover " + ad.value("localName", "") + " " + std::to_string(rssi));
        discovered.push_back(p);
    }
    void centralManagerDidConnectPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>&) override {
        events.push_back("connect");
    }
    void centralManagerDidFailToConnectPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>&,
                                                  const std::optional<Error>& e) override {
        events.push_back("fail");
        lastError = e;
    }
    void centralManagerDidDisconnectPeripheral(BleCentralManager&, const std::shared_ptr<BlePeripheral>&,
                                               const std::optional<Error>& e) override {
        events.push_back("disconnect");
        lastError = e;
    }
    void peripheralDidDiscoverServices(BlePeripheral&, const std::optional<Error>& e) override {
        events.push_back(e ? "services error" : "services");
    }
    void peripheralDidDiscoverCharacteristics(BlePeripheral&, BleService&, const std::optional<Error>& e) override {
        events.push_back(e ? "characteristics error" : "characteristics");
    }
    void peripheralDidUpdateNotificationState(BlePeripheral&, BleCharacteristic& c, const std::optional<Error>& e) override {
        // An error hides the direction of the change; without one, the text follows the
        // characteristic's current flag.
        events.push_back(e ? "notify error" : (c.isNotifying ? "notify on" : "notify off"));
    }
    void peripheralDidUpdateValue(BlePeripheral&, BleCharacteristic& c, const std::optional<Error>&) override {
        events.push_back("value");
        // A copy is stored, so a later update of the same characteristic does not alter values
        // recorded earlier.
        values.push_back(c.value);
    }
};

std::shared_ptr<SimulatedPeripheral> camera(const std::string& id = "8E1B2F64-0C5D-4B8A-9F3E-2A7C6D1E5B90") {
    // The first characteristic accepts writes without response and nothing else. The second can be
    // read or subscribed to but not written, and starts with the value "hello". The tests rely on
    // this split to provoke a refused write.
    return std::make_shared<SimulatedPeripheral>(
        id, "DashCam", -58,
        std::vector<SimulatedPeripheral::Service>{
            {kService,
             {{kWrite, kBlePropertyWriteWithoutResponse, {}},
              {kNotify, kBlePropertyRead | kBlePropertyNotify, dataFromString("hello")}}}});
}

class BleCentralManagerTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // From here on time passes through advance alone, so delays such as the connection delay
        // cost no real waiting and can be hit exactly.
        RunLoop::main().setVirtualTime(true);
        recorder = std::make_shared<Recorder>();
        device = camera();
        BleRadio::shared().add(device);
        central = BleCentralManager::create(recorder);
        // The state report is delivered by the loop, not by create. Polling here means each test
        // starts with that one event already recorded.
        RunLoop::main().poll();
    }
    void TearDown() override {
        // The central is released before the base fixture takes down what it set up.
        central.reset();
        ServicesFixture::TearDown();
    }
    void advance(std::chrono::milliseconds d) { RunLoop::main().advance(d); }

    // Connects to the camera and finds its characteristics.
    std::shared_ptr<BlePeripheral> ready() {
        central->scanForPeripherals({}, false);
        advance(1ms);
        // Throws if the scan found nothing, which ends the test at the real cause.
        auto p = recorder->discovered.at(0);
        central->stopScan();
        // The peripheral has its own delegate. It must be set before discovery starts, or the
        // discovery results would not reach the recorder.
        p->setDelegate(recorder);
        central->connect(p);
        advance(BleCentralManager::kConnectDelay);
        // Services come first because the characteristics are requested for a service taken from
        // the discovered list. The empty list sets no filter.
        p->discoverServices({});
        advance(1ms);
        p->discoverCharacteristics({}, p->services().at(0));
        advance(1ms);
        return p;
    }

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<SimulatedPeripheral> device;
    std::shared_ptr<BleCentralManager> central;
};

TEST_F(BleCentralManagerTest, LearnsTheAdapterStateAndScansOnlyWhenPoweredOn) {
    EXPECT_EQ(recorder->events, std::vector<std::string>{"state 5"});
    BleRadio::shared().setState(BleRadio::PoweredOff);
    advance(1ms);
    EXPECT_EQ(central->state(), BleRadio::PoweredOff);
    central->scanForPeripherals({}, true);
    advance(1s);
    EXPECT_FALSE(central->isScanning());
    EXPECT_TRUE(recorder->discovered.empty());
    // The scan request made while powered off starts nothing and leaves a single misuse entry.
    EXPECT_EQ(Journal::read("bluetooth", "misuse").size(), 1u);
}

TEST_F(BleCentralManagerTest, ScanReportsPeripheralsOnceOrAtEveryAdvertisement) {
    // The watch offers no services, so a scan filtered by the camera's service cannot match it.
    BleRadio::shared().add(std::make_shared<SimulatedPeripheral>("OTHER", "Watch", -80,
                                                                 std::vector<SimulatedPeripheral::Service>{}));
    central->scanForPeripherals({kService}, false);  // the filter leaves the watch out
    advance(1s);
    ASSERT_EQ(recorder->discovered.size(), 1u);
    EXPECT_EQ(recorder->events.back(), "discover DashCam -58");
    central->stopScan();

    recorder->discovered.clear();
    central->scanForPeripherals({}, true);
    advance(250ms);  // at once, then every 100 ms
    // Rounds at 0, 100 and 200 ms with two devices each give six reports. Entries 0 and 2 are the
    // same device in successive rounds.
    EXPECT_EQ(recorder->discovered.size(), 6u);
    EXPECT_EQ(recorder->discovered[0], recorder->discovered[2]);  // one object per device
    central->stopScan();
    advance(1s);
    EXPECT_EQ(recorder->discovered.size(), 6u);
}

TEST_F(BleCentralManagerTest, ConnectedPeripheralExchangesWritesAndNotifications) {
    auto p = ready();
    EXPECT_EQ(p->state(), BlePeripheralState::Connected);
    auto& chars = p->services().at(0)->characteristics;
    ASSERT_EQ(chars.size(), 2u);
    auto write = chars[0], notify = chars[1];
    EXPECT_EQ(write->uuid.uuidString(), "FFF1");

    Data big(25);
    // The bytes are 0 to 24, so the cut at 20 can be recognised by content: 0 to 19 arrive and the
    // last five do not.
    for (int i = 0; i < 25; ++i) big[i] = static_cast<std::uint8_t>(i);
    p->writeValue(dataFromString("first"), write, BleWriteType::WithoutResponse);
    p->writeValue(big, write, BleWriteType::WithoutResponse);
    p->writeValue(dataFromString("refused"), notify, BleWriteType::WithoutResponse);  // no such property
    advance(1ms);
    auto writes = device->writes();
    // Three writes were requested, and the one to the notify characteristic never reaches the
    // device.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, dataFromString("first"));
    EXPECT_EQ(writes[1].bytes, Data(big.begin(), big.begin() + 20));  // the link carries 20 bytes

    EXPECT_FALSE(device->notify(kNotify, dataFromString("early")));  // nobody listens yet
    p->setNotifyValue(true, notify);
    advance(1ms);
    EXPECT_TRUE(device->isNotifying(kNotify));
    // Thirty bytes exceed the 20-byte limit seen for writes, which shows that the limit does not
    // apply in this direction.
    Data longer(30, 7);
    EXPECT_TRUE(device->notify(kNotify, longer));
    p->readValue(notify);
    advance(1ms);
    ASSERT_EQ(recorder->values.size(), 2u);
    EXPECT_EQ(recorder->values[0], longer);  // notifications come whole
    // The read returns the characteristic's configured value, not the bytes last sent as a
    // notification.
    EXPECT_EQ(recorder->values[1], dataFromString("hello"));
}

TEST_F(BleCentralManagerTest, DroppedLinkIsReportedOnceAndLaterRequestsAreIgnored) {
    auto p = ready();
    device->disconnect();
    advance(1ms);
    EXPECT_EQ(recorder->events.back(), "disconnect");
    ASSERT_TRUE(recorder->lastError);
    EXPECT_EQ(recorder->lastError->code, BlePeripheral::kErrorPeripheralDisconnected);
    EXPECT_EQ(p->state(), BlePeripheralState::Disconnected);
    // The service list is still filled after the link is lost, so old characteristics can be
    // addressed. The write is recorded as misuse and does not reach the device.
    p->writeValue(dataFromString("x"), p->services()[0]->characteristics[0], BleWriteType::WithoutResponse);
    advance(1ms);
    EXPECT_TRUE(device->writes().empty());
    EXPECT_EQ(Journal::read("bluetooth", "misuse").size(), 1u);
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "disconnect"), 1);
}

TEST_F(BleCentralManagerTest, ConnectionWaitsForAPeripheralOutOfRangeAndDiscoveryCanFail) {
    central->scanForPeripherals({}, false);
    advance(1ms);
    auto p = recorder->discovered.at(0);
    central->stopScan();
    // The device leaves after it was discovered, so the central holds a peripheral that the radio
    // can no longer find.
    BleRadio::shared().remove(device->identifier());
    central->connect(p);
    advance(5s);
    // A pending connection does not time out within these five seconds. It completes once the
    // device is back and the connection delay has passed.
    EXPECT_EQ(p->state(), BlePeripheralState::Connecting);
    BleRadio::shared().add(device);
    advance(BleCentralManager::kConnectDelay);
    EXPECT_EQ(p->state(), BlePeripheralState::Connected);
    EXPECT_EQ(recorder->events.back(), "connect");

    p->setDelegate(recorder);
    // The failure is prepared for the next discovery and reported through the callback, with the
    // service list left empty.
    device->failNextDiscovery(Error{BlePeripheral::kErrorDomain, 0, "Unknown error."});
    p->discoverServices({});
    advance(1ms);
    EXPECT_EQ(recorder->events.back(), "services error");
    EXPECT_TRUE(p->services().empty());

    // A second central cannot take a device that is already connected.
    auto other = std::make_shared<Recorder>();
    auto second = BleCentralManager::create(other);
    // The new central must first learn the adapter state from the loop; a scan before that could
    // be refused.
    advance(1ms);
    second->scanForPeripherals({}, false);
    advance(1ms);
    // The connected camera still shows up in the second central's scan. The conflict surfaces as a
    // failed connection, not as a missing device.
    second->connect(other->discovered.at(0));
    advance(BleCentralManager::kConnectDelay);
    EXPECT_EQ(other->events.back(), "fail");
}

TEST_F(BleCentralManagerTest, UuidsParseAsThePhoneDoes) {
    // The long form is reduced to its two significant bytes, high byte first.
    EXPECT_EQ(kService.data(), (std::vector<std::uint8_t>{0xff, 0xf0}));
    EXPECT_EQ(BleUuid::from("FFF0"), kService);
    auto full = BleUuid::parse("8E1B2F64-0C5D-4B8A-9F3E-2A7C6D1E5B90");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->data().size(), 16u);
    EXPECT_EQ(full->uuidString(), "8E1B2F64-0C5D-4B8A-9F3E-2A7C6D1E5B90");
    // The inputs fail for different reasons: empty, three digits instead of four, a letter outside
    // hexadecimal, and an underscore where a dash belongs.
    for (const char* bad : {"", "fff", "ffg0", "0000fff0_0000-1000-8000-00805f9b34fb"}) EXPECT_FALSE(BleUuid::parse(bad));
}

}  // namespace
