#include "security/CryptoProviders.h"

#include <gtest/gtest.h>

// OpenSSL's providers are loaded once for the whole run, as the program does.
class CryptoEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_providers = std::make_unique<heslovna::CryptoProviders>();
        ASSERT_TRUE(m_providers->Loaded()) << m_providers->ErrorText();
    }
    void TearDown() override { m_providers.reset(); }

private:
    std::unique_ptr<heslovna::CryptoProviders> m_providers;
};

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CryptoEnvironment);
    return RUN_ALL_TESTS();
}
