// Built-in WhatsApp message templates: seeding in marker batches and the
// language switch of the untouched ones.
#include <cstdint>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "db/i18n.hpp"
#include "messaging/templates.hpp"

namespace messaging {

namespace {

// Fills message_templates with the built-in texts and moves unedited ones between Arabic and
// English. Both jobs read one constant table of batches, whose entries hold their texts in both
// languages. seed_templates inserts a batch only when its marker key is missing from settings, and
// writes the marker in the same transaction as the rows. switch_template_language walks the same
// table and finds rows by comparing the stored title and body with the texts of the opposite
// language. Seeding has to come first: without seeded rows the switch has nothing to match.
struct SeedTemplate {
    // Copied into the category column, which get_templates sorts by first. The switch neither
    // reads nor writes it, so a built-in row moved to another category through save_template still
    // changes language as long as its title and body are intact. The table fills these pointers
    // with string literals, which live for the whole program, so nothing has to own or free them.
    const char* category;
    // The title in the language that is not the target serves as search key during a switch, so it
    // must equal the stored one exactly. Keep titles free of spaces at either end: save_template
    // trims the title, so a padded one would change on a plain re-save and stop matching.
    const char* title_ar;
    const char* title_en;
    // Placeholders such as {first_name} are stored as they stand; neither seeding nor switching
    // fills them in. A placeholder has to appear in both bodies, or a switch would lose it. Unlike
    // the title, the body is saved untrimmed, so even an added newline at the end counts as an
    // edit and takes the row out of the switch.
    const char* body_ar;
    const char* body_en;
};

// A group of templates that enters a database as a whole or not at all. New built-in texts need a
// new batch at the end of the table, not extra rows in an old one: a database that already holds
// the old marker skips that batch and would never receive the addition. A new batch reaches
// existing databases on the next seed_templates call, while the rows of their earlier batches stay
// as they are.
struct SeedBatch {
    // Key in the settings table and the only identity a batch has. It must be unique: if two
    // batches shared a key, the first one seeded would make the other look done. Renaming the key
    // of a shipped batch would insert its rows a second time beside the old ones, since rows get
    // fresh ids and nothing compares texts on insert.
    const char* marker;
    // Added to the clock in milliseconds. The spacing of 1000 leaves room for the rows of a batch,
    // which are 1 ms apart: the 31 rows of v1 use 0 to 30, and v2 begins at 1000. Categories that
    // span batches depend on it; milestone, for one, has rows in v1, v2 and v3. A further batch
    // needs a value above 3000, with the same spacing.
    int64_t offset_ms;  // keeps the batches in v1..v4 order inside a category
    // Row order counts: the position becomes the created_at step, so within a category the list
    // shows the rows as they stand here. Reordering them affects only databases that have not
    // seeded this batch yet, because the switch leaves created_at alone.
    std::vector<SeedTemplate> rows;
};

// Seed table, in order v1, v2, v3, v4. Once a batch has shipped its texts must stay
// as they are: the language switch recognises untouched rows by exact text.
const std::vector<SeedBatch>& seed_table() {
    // Built on the first call and then shared: a function-local static is initialised once, even
    // when several threads call. In each entry commas separate the five fields, while neighbouring
    // literals without a comma join into one body, which is how multi-line messages are written
    // here. A comma lost between the two bodies would merge them and leave the last field null,
    // and building a std::string from a null pointer is undefined behaviour.
    static const std::vector<SeedBatch> t = {
        {"templates_seed_v1", 0, {
            {"renewal", "تذكير قبل انتهاء الاشتراك", "Reminder before the subscription ends",
             "أهلاً يا {first_name} 👋\n"
             "حابين نفكّرك إن اشتراكك في *{gym_name}* هينتهي يوم *{end_date}* (فاضل {days_left} يوم).\n"
             "جدّد دلوقتي عشان ما توقفش تمرينك 💪\n"
             "مستنيينك!",
             "Hi {first_name} 👋\n"
             "Just a reminder that your subscription at *{gym_name}* ends on *{end_date}* ({days_left} days left).\n"
             "Renew now so your training doesn't stop 💪\n"
             "See you soon!"},
            {"renewal", "اشتراكك ينتهي اليوم", "Your subscription ends today",
             "صباح الخير يا {first_name} ☀️\n"
             "اشتراكك في *{gym_name}* بينتهي *النهارده*.\n"
             "عدّي على الاستقبال أو كلّمنا عشان تجدد وما تفوّتش ولا تمرينة 💪",
             "Good morning {first_name} ☀️\n"
             "Your subscription at *{gym_name}* ends *today*.\n"
             "Drop by reception or message us to renew so you don't miss a single workout 💪"},
            {"expired", "الاشتراك انتهى — ارجع لنا", "Subscription ended — come back to us",
             "أهلاً يا {first_name} 👋\n"
             "اشتراكك خلص يوم *{end_date}* وإحنا مستنيينك ترجع.\n"
             "جدد النهارده وكمّل من مكان ما وقفت — جسمك لسه فاكر التمرين 😉💪",
             "Hi {first_name} 👋\n"
             "Your subscription ended on *{end_date}* and we're waiting for you to come back.\n"
             "Renew today and pick up where you left off — your body still remembers the training 😉💪"},
            {"expired", "عرض عودة خاص", "Special comeback offer",
             "يا {first_name} عندنا ليك مفاجأة 🎁\n"
             "عرض عودة خاص ليك انت بس في *{gym_name}* لو جددت الأسبوع ده.\n"
             "كلّمنا أو عدّي على الاستقبال وهنقولك التفاصيل 🔥",
             "{first_name}, we have a surprise for you 🎁\n"
             "A special comeback offer just for you at *{gym_name}* if you renew this week.\n"
             "Message us or drop by reception and we'll tell you the details 🔥"},
            {"welcome", "ترحيب بعضو جديد", "Welcome a new member",
             "أهلاً بيك في عيلة *{gym_name}* يا {first_name} 🎉\n"
             "باقتك: *{package}*\n"
             "من {start_date} لحد {end_date}\n"
             "لو محتاج أي حاجة أو عايز برنامج تمرين، كلّم أي حد من الفريق. يلا نبدأ! 💪",
             "Welcome to the *{gym_name}* family, {first_name} 🎉\n"
             "Your package: *{package}*\n"
             "From {start_date} to {end_date}\n"
             "If you need anything or want a training program, just ask anyone on the team. Let's get started! 💪"},
            {"welcome", "نصايح أول أسبوع", "First-week tips",
             "يا {first_name} أول أسبوع أهم أسبوع 👇\n"
             "1️⃣ ابدأ بأوزان خفيفة وركّز على الأداء الصح\n"
             "2️⃣ اشرب 2–3 لتر ميه في اليوم\n"
             "3️⃣ نام 7–8 ساعات\n"
             "4️⃣ ما تتمرنش نفس العضلة يومين ورا بعض\n"
             "إحنا فخورين بيك! 🏋️",
             "{first_name}, the first week is the most important one 👇\n"
             "1️⃣ Start with light weights and focus on good form\n"
             "2️⃣ Drink 2–3 liters of water a day\n"
             "3️⃣ Sleep 7–8 hours\n"
             "4️⃣ Don't train the same muscle two days in a row\n"
             "We're proud of you! 🏋️"},
            {"debt", "تذكير بمبلغ متبقي", "Balance due reminder",
             "أهلاً يا {first_name} 👋\n"
             "حابين نفكّرك إن فاضل عليك مبلغ *{remaining} {currency}* من اشتراكك.\n"
             "ممكن تسدده في أي وقت في الاستقبال. شكراً لتعاونك 🙏",
             "Hi {first_name} 👋\n"
             "Just a friendly reminder that *{remaining} {currency}* is still due on your subscription.\n"
             "You can settle it at reception any time. Thanks for your cooperation 🙏"},
            {"absence", "وحشتنا — غياب", "We miss you — absence",
             "يا {first_name} وحشتنا 💛\n"
             "بقالنا كام يوم ما شوفناكش في الجيم.\n"
             "اشتراكك لسه شغال لحد *{end_date}* — ما تضيّعش أيامك، مستنيينك النهارده 💪",
             "{first_name}, we miss you 💛\n"
             "We haven't seen you at the gym for a few days.\n"
             "Your subscription is still running until *{end_date}* — don't let your days go to waste, "
             "we're expecting you today 💪"},
            {"absence", "تحدي العودة 7 أيام", "7-day comeback challenge",
             "يا {first_name} جاهز للتحدي؟ 🔥\n"
             "*تحدي العودة 7 أيام*: تعالى 7 أيام ورا بعض ولو نص ساعة بس.\n"
             "أول أسبوع هو اللي بيرجّع العادة — وإحنا معاك خطوة بخطوة 💪",
             "{first_name}, up for a challenge? 🔥\n"
             "*The 7-day comeback challenge*: come in 7 days in a row, even for just half an hour.\n"
             "The first week is what brings the habit back — and we're with you every step 💪"},
            {"birthday", "تهنئة عيد ميلاد", "Birthday greeting",
             "كل سنة وانت طيب يا {first_name} 🎂🎉\n"
             "فريق *{gym_name}* كله بيتمنالك سنة مليانة صحة وطاقة وإنجازات.\n"
             "يومك حلو وتمرينك أحلى 💪",
             "Happy birthday {first_name} 🎂🎉\n"
             "The whole *{gym_name}* team wishes you a year full of health, energy and achievements.\n"
             "Have a lovely day and an even better workout 💪"},
            {"milestone", "تهنئة على الالتزام", "Congrats on your commitment",
             "برافو يا {first_name} 👏\n"
             "وصلت لـ *{visits} زيارة* في الجيم!\n"
             "الالتزام ده هو سر النتيجة — كمّل كده وإحنا فخورين بيك 🏆",
             "Well done {first_name} 👏\n"
             "You've reached *{visits} visits* at the gym!\n"
             "This commitment is the secret to results — keep it up, we're proud of you 🏆"},
            {"milestone", "نقاط الولاء", "Loyalty points",
             "أهلاً يا {first_name} ⭐\n"
             "رصيدك من نقاط الولاء وصل *{points} نقطة*.\n"
             "تقدر تستخدمها في مشترياتك من الجيم — اسأل في الاستقبال عن الطريقة 🛍️",
             "Hi {first_name} ⭐\n"
             "Your loyalty points balance has reached *{points} points*.\n"
             "You can use them on your purchases at the gym — ask at reception how 🛍️"},
            {"offers", "عرض جديد", "New offer",
             "🔥 عرض جديد في *{gym_name}*!\n"
             "يا {first_name} عندنا عرض لفترة محدودة على الاشتراكات.\n"
             "عدّي على الاستقبال أو ابعتلنا هنا وهنقولك كل التفاصيل 💪",
             "🔥 New offer at *{gym_name}*!\n"
             "{first_name}, we have a limited-time offer on subscriptions.\n"
             "Drop by reception or message us here and we'll give you all the details 💪"},
            {"offers", "هات صاحبك", "Bring a friend",
             "يا {first_name} التمرين مع صاحبك أحلى بكتير 🤝\n"
             "هات صاحبك يشترك معانا وانتوا الاتنين تكسبوا مفاجأة.\n"
             "ابعتلنا اسمه ورقمه وإحنا نتواصل معاه 😉",
             "{first_name}, training with a friend is so much better 🤝\n"
             "Bring a friend to join us and you'll both get a surprise.\n"
             "Send us their name and number and we'll get in touch 😉"},
            {"announcement", "تغيير مواعيد", "Change of hours",
             "📢 تنبيه من *{gym_name}*\n"
             "مواعيد الجيم هتتغير الفترة الجاية.\n"
             "للاستفسار عن المواعيد الجديدة كلّمنا على {gym_phone}. شكراً لتفهمكم 🙏",
             "📢 Notice from *{gym_name}*\n"
             "The gym's opening hours are changing in the coming period.\n"
             "For the new hours call us on {gym_phone}. Thank you for understanding 🙏"},
            {"announcement", "إجازة رسمية", "Public holiday",
             "أهلاً يا {first_name} 👋\n"
             "بنبلغك إن الجيم هيبقى مقفول يوم الإجازة الرسمية.\n"
             "بنرجع لمواعيدنا العادية تاني يوم على طول — استغل اليوم في الراحة 😴",
             "Hi {first_name} 👋\n"
             "Please note the gym will be closed on the public holiday.\n"
             "We're back to our usual hours the very next day — use the day to rest 😴"},
            {"workout", "تمرين الجسم كامل (مبتدئ)", "Full-body workout (beginner)",
             "يا {first_name} ده برنامج *الجسم كامل للمبتدئين* 🏋️\n"
             "3 أيام في الأسبوع (يوم ويوم لأ):\n"
             "• سكوات 3×12\n"
             "• ضغط صدر بالدمبل 3×12\n"
             "• سحب ظهر 3×12\n"
             "• ضغط كتف 3×10\n"
             "• بلانك 3×30 ثانية\n"
             "ابدأ بأوزان خفيفة وركّز على الأداء الصح 💪",
             "{first_name}, here's a *beginner full-body program* 🏋️\n"
             "3 days a week (every other day):\n"
             "• Squats 3×12\n"
             "• Dumbbell chest press 3×12\n"
             "• Lat pulldown 3×12\n"
             "• Shoulder press 3×10\n"
             "• Plank 3×30 seconds\n"
             "Start light and focus on good form 💪"},
            {"workout", "برنامج تقسيم 4 أيام (متوسط)", "4-day split program (intermediate)",
             "يا {first_name} ده *برنامج تقسيم 4 أيام* 💪\n"
             "يوم 1: صدر + تراي\n"
             "يوم 2: ظهر + باي\n"
             "يوم 3: راحة\n"
             "يوم 4: رجل\n"
             "يوم 5: كتف + بطن\n"
             "4 تمارين لكل عضلة، 3–4 مجموعات × 8–12 عدة. زوّد الوزن شوية كل أسبوع 📈",
             "{first_name}, here's a *4-day split program* 💪\n"
             "Day 1: Chest + triceps\n"
             "Day 2: Back + biceps\n"
             "Day 3: Rest\n"
             "Day 4: Legs\n"
             "Day 5: Shoulders + abs\n"
             "4 exercises per muscle, 3–4 sets × 8–12 reps. Add a little weight every week 📈"},
            {"workout", "برنامج Push / Pull / Legs (متقدم)", "Push / Pull / Legs program (advanced)",
             "يا {first_name} ده *برنامج Push / Pull / Legs* للمتقدمين 🔥\n"
             "Push: صدر وكتف وتراي\n"
             "Pull: ظهر وباي\n"
             "Legs: رجل وبطن\n"
             "كرر الدورة مرتين في الأسبوع مع يوم راحة. 4 مجموعات × 6–10 عدات للتمارين الأساسية، "
             "وركّز إنك تزوّد الأوزان تدريجي 📈",
             "{first_name}, here's the *Push / Pull / Legs program* for advanced lifters 🔥\n"
             "Push: chest, shoulders and triceps\n"
             "Pull: back and biceps\n"
             "Legs: legs and abs\n"
             "Run the cycle twice a week with one rest day. 4 sets × 6–10 reps on the main lifts, "
             "and keep adding weight gradually 📈"},
            {"workout", "كارديو حرق دهون", "Fat-burning cardio",
             "🔥 *كارديو حرق الدهون*\n"
             "• 5 دقايق تسخين مشي سريع\n"
             "• 20 دقيقة: دقيقة جري سريع ودقيقتين مشي\n"
             "• 5 دقايق تهدئة وإطالة\n"
             "3–4 مرات في الأسبوع، ويفضل بعد تمرين الحديد. اشرب ميه كتير 💧",
             "🔥 *Fat-burning cardio*\n"
             "• 5 minutes of brisk-walk warm-up\n"
             "• 20 minutes: 1 minute fast run, 2 minutes walk\n"
             "• 5 minutes cool-down and stretching\n"
             "3–4 times a week, ideally after weight training. Drink plenty of water 💧"},
            {"workout", "تمارين البيت بدون أدوات", "Home workout, no equipment",
             "يا {first_name} مش قادر تيجي الجيم؟ اتمرن في البيت 🏠\n"
             "• سكوات 3×15\n"
             "• ضغط 3×10\n"
             "• لانجز 3×12 لكل رجل\n"
             "• بلانك 3×30 ثانية\n"
             "• جمبينج جاك 3×30 ثانية\n"
             "راحة 45 ثانية بين المجموعات، ومن غير أي أدوات 💪",
             "{first_name}, can't make it to the gym? Train at home 🏠\n"
             "• Squats 3×15\n"
             "• Push-ups 3×10\n"
             "• Lunges 3×12 per leg\n"
             "• Plank 3×30 seconds\n"
             "• Jumping jacks 3×30 seconds\n"
             "45 seconds rest between sets, no equipment needed 💪"},
            {"workout", "إطالة وتعافي", "Stretching & recovery",
             "🧘 *إطالة وتعافي*\n"
             "بعد التمرين اعمل 10 دقايق إطالة:\n"
             "• إطالة الفخذ الخلفي 30 ثانية\n"
             "• إطالة الصدر والكتف 30 ثانية\n"
             "• إطالة الظهر (وضع الطفل) 30 ثانية\n"
             "ونام كويس واشرب ميه — التعافي جزء من التمرين 💤",
             "🧘 *Stretching & recovery*\n"
             "After training, do 10 minutes of stretching:\n"
             "• Hamstring stretch 30 seconds\n"
             "• Chest and shoulder stretch 30 seconds\n"
             "• Back stretch (child's pose) 30 seconds\n"
             "Sleep well and drink water — recovery is part of training 💤"},
            {"nutrition", "نصائح تغذية لخسارة الوزن", "Nutrition tips for weight loss",
             "يا {first_name} دي أهم نصايح *خسارة الوزن* 🥗\n"
             "1️⃣ قلّل السكريات والعيش الأبيض\n"
             "2️⃣ بروتين في كل وجبة (فراخ، بيض، تونة)\n"
             "3️⃣ خضار كتير مع كل أكلة\n"
             "4️⃣ 2–3 لتر ميه في اليوم\n"
             "5️⃣ ما تاكلش قبل النوم بساعتين\n"
             "الاستمرار أهم من الحرمان 💪",
             "{first_name}, here are the key *weight-loss* tips 🥗\n"
             "1️⃣ Cut down on sugar and white bread\n"
             "2️⃣ Protein in every meal (chicken, eggs, tuna)\n"
             "3️⃣ Plenty of vegetables with every meal\n"
             "4️⃣ 2–3 liters of water a day\n"
             "5️⃣ Don't eat in the two hours before bed\n"
             "Consistency beats deprivation 💪"},
            {"nutrition", "نصائح تغذية لزيادة العضل", "Nutrition tips for muscle gain",
             "يا {first_name} عايز تزوّد عضل؟ 💪\n"
             "1️⃣ كُل سعرات أكتر من حرقك بشوية\n"
             "2️⃣ بروتين حوالي 2 جرام لكل كيلو من وزنك\n"
             "3️⃣ كارب كويس: رز، بطاطس، شوفان\n"
             "4️⃣ نام 7–8 ساعات\n"
             "5️⃣ زوّد أوزانك تدريجي\n"
             "الصبر والالتزام هيفرقوا معاك 🏆",
             "{first_name}, want to build muscle? 💪\n"
             "1️⃣ Eat slightly more calories than you burn\n"
             "2️⃣ About 2 grams of protein per kilo of body weight\n"
             "3️⃣ Good carbs: rice, potatoes, oats\n"
             "4️⃣ Sleep 7–8 hours\n"
             "5️⃣ Increase your weights gradually\n"
             "Patience and commitment make the difference 🏆"},
            {"nutrition", "يوم أكل نموذجي", "A sample day of eating",
             "🍽️ *يوم أكل نموذجي*\n"
             "فطار: 3 بيض + شوفان + فاكهة\n"
             "سناك: زبادي + حفنة مكسرات\n"
             "غدا: فراخ مشوية + رز + سلطة\n"
             "قبل التمرين: موزة\n"
             "عشا: تونة أو جبنة قريش + خضار\n"
             "وما تنساش الميه طول اليوم 💧",
             "🍽️ *A sample day of eating*\n"
             "Breakfast: 3 eggs + oats + fruit\n"
             "Snack: yogurt + a handful of nuts\n"
             "Lunch: grilled chicken + rice + salad\n"
             "Pre-workout: a banana\n"
             "Dinner: tuna or cottage cheese + vegetables\n"
             "And don't forget water all day long 💧"},
            {"nutrition", "الأكل قبل وبعد التمرين", "Eating before and after training",
             "يا {first_name} تاكل إيه قبل وبعد التمرين؟ 🍌\n"
             "⏰ قبل التمرين بساعة: كارب خفيف زي موزة أو شوفان\n"
             "💪 بعد التمرين بساعة: بروتين + كارب، زي فراخ ورز أو بيض وعيش\n"
             "وما تتمرنش على معدة فاضية خالص ولا مليانة أوي 😉",
             "{first_name}, what should you eat before and after training? 🍌\n"
             "⏰ An hour before: light carbs like a banana or oats\n"
             "💪 Within an hour after: protein + carbs, like chicken and rice or eggs and bread\n"
             "And don't train on a completely empty stomach or a very full one 😉"},
            {"nutrition", "الميه والترطيب", "Water & hydration",
             "يا {first_name} شربت ميه كفاية النهارده؟ 💧\n"
             "• 2–3 لتر في اليوم على الأقل\n"
             "• كوباية قبل التمرين وكام بُق كل ربع ساعة وانت بتتمرن\n"
             "• لو عرقت كتير زوّد\n"
             "العطش والصداع والتعب علامات إنك محتاج ميه أكتر 🚰",
             "{first_name}, have you had enough water today? 💧\n"
             "• At least 2–3 liters a day\n"
             "• A glass before training and a few sips every 15 minutes while you train\n"
             "• Drink more if you sweat a lot\n"
             "Thirst, headaches and fatigue are signs you need more water 🚰"},
            {"nutrition", "رمضان والتمرين", "Ramadan & training",
             "رمضان كريم يا {first_name} 🌙\n"
             "نصايح للتمرين في رمضان:\n"
             "• أحسن وقت بعد الفطار بساعة ونص\n"
             "• قلّل الشدة شوية وركّز على الاستمرار\n"
             "• اشرب ميه كتير من الفطار للسحور\n"
             "• سحور فيه بروتين وكارب بطيء زي الفول والشوفان 💪",
             "Ramadan Kareem {first_name} 🌙\n"
             "Tips for training in Ramadan:\n"
             "• The best time is an hour and a half after iftar\n"
             "• Lower the intensity a bit and focus on consistency\n"
             "• Drink plenty of water between iftar and suhoor\n"
             "• Have protein and slow carbs at suhoor, like beans and oats 💪"},
            {"motivation", "رسالة تحفيز", "Motivation message",
             "يا {first_name} 💪\n"
             "كل تمرينة بتعملها بتقرّبك خطوة من هدفك.\n"
             "مش لازم تبقى مثالي، المهم ما توقفش.\n"
             "مستنيينك النهارده في *{gym_name}* 🔥",
             "{first_name} 💪\n"
             "Every workout you do brings you one step closer to your goal.\n"
             "You don't have to be perfect, you just have to keep going.\n"
             "We're expecting you today at *{gym_name}* 🔥"},
            {"motivation", "اقتباس الأسبوع", "Quote of the week",
             "✨ *اقتباس الأسبوع*\n"
             "\"الألم اللي بتحسه النهارده هو القوة اللي هتحسها بكرة.\"\n"
             "يا {first_name} خلّي الكلمة دي معاك الأسبوع ده، وورّينا هتعمل إيه 💪",
             "✨ *Quote of the week*\n"
             "\"The pain you feel today is the strength you'll feel tomorrow.\"\n"
             "{first_name}, keep these words with you this week and show us what you've got 💪"},
            {"motivation", "تذكير بالتمرين اليوم", "Today's workout reminder",
             "صباح النشاط يا {first_name} ☀️\n"
             "ما تنساش تمرينك النهارده!\n"
             "جهّز شنطتك وزجاجة الميه — ساعة واحدة بس هتفرق في يومك كله. مستنيينك 💪",
             "Good morning {first_name} ☀️\n"
             "Don't forget your workout today!\n"
             "Pack your bag and your water bottle — just one hour will make your whole day better. "
             "See you there 💪"},
        }},
        {"templates_seed_v2", 1000, {
            {"renewal", "حصصك قربت تخلص", "Your sessions are almost used up",
             "يا {first_name} 👋\n"
             "فاضل لك *{sessions_left} حصة* بس في باقتك.\n"
             "جدد من دلوقتي عشان تفضل مكمل على نفس الحماس 💪",
             "{first_name} 👋\n"
             "You only have *{sessions_left} sessions* left in your package.\n"
             "Renew now to keep the momentum going 💪"},
            {"freeze", "تأكيد تجميد الاشتراك", "Freeze confirmation",
             "أهلاً يا {first_name} 👋\n"
             "تم تجميد اشتراكك في *{gym_name}* لحد *{frozen_until}*.\n"
             "تاريخ انتهاء اشتراكك الجديد بقى *{end_date}*.\n"
             "نتمنالك ترجع بالسلامة وبطاقة جديدة 💪",
             "Hi {first_name} 👋\n"
             "Your subscription at *{gym_name}* is frozen until *{frozen_until}*.\n"
             "Your new subscription end date is *{end_date}*.\n"
             "We look forward to having you back, full of energy 💪"},
            {"freeze", "التجميد هينتهي بكرة", "The freeze ends tomorrow",
             "يا {first_name} 💪\n"
             "تجميد اشتراكك بينتهي بكرة، مستنيينك ترجع تكمل تمرينك في *{gym_name}*!",
             "{first_name} 💪\n"
             "Your subscription freeze ends tomorrow — we're waiting for you to get back to training at "
             "*{gym_name}*!"},
            {"milestone", "متصدر لوحة الشرف", "Top of the leaderboard",
             "🏆 مبروك يا {first_name}!\n"
             "انت في *المركز الأول* على لوحة الشرف في *{gym_name}* الشهر ده.\n"
             "التزامك ملهم لكل اللي حواليك — حافظ على مكانك 🔥",
             "🏆 Congratulations {first_name}!\n"
             "You're *number one* on the *{gym_name}* leaderboard this month.\n"
             "Your commitment inspires everyone around you — hold on to your spot 🔥"},
        }},
        {"templates_seed_v3", 2000, {
            {"referral", "هات صاحبك واكسب أيام ببلاش", "Bring a friend, earn free days",
             "يا {first_name} هات صاحبك واكسب 🤝\n"
             "أي حد يشترك في *{gym_name}* عن طريقك، تاخد *{referral_days} يوم ببلاش* على اشتراكك.\n"
             "ابعتلنا اسمه ورقمه وإحنا نتواصل معاه 😉",
             "{first_name}, bring a friend and earn 🤝\n"
             "For everyone who joins *{gym_name}* through you, you get *{referral_days} free days* on your "
             "subscription.\n"
             "Send us their name and number and we'll get in touch 😉"},
            {"referral", "شكرًا على الترشيح", "Thanks for the referral",
             "شكراً يا {first_name} على الترشيح 💛\n"
             "صاحبك اشترك، وضفنالك *{referral_days} يوم* هدية على اشتراكك.\n"
             "اشتراكك دلوقتي بينتهي يوم *{end_date}*. تمرين سعيد 💪",
             "Thank you for the referral, {first_name} 💛\n"
             "Your friend has joined, and we've added *{referral_days} days* to your subscription as a gift.\n"
             "Your subscription now ends on *{end_date}*. Happy training 💪"},
            {"milestone", "إنجاز جديد 🏅", "New achievement 🏅",
             "🏅 إنجاز جديد يا {first_name}!\n"
             "كمّلت *{visits} زيارة* في *{gym_name}* وفتحت وسام جديد.\n"
             "استمر كده — الوسام الجاي مستنيك 💪",
             "🏅 New achievement, {first_name}!\n"
             "You've completed *{visits} visits* at *{gym_name}* and unlocked a new badge.\n"
             "Keep it up — the next badge is waiting for you 💪"},
            {"absence", "وحشتنا — رجّعناك بعرض", "We miss you — come back with an offer",
             "يا {first_name} وحشتنا 💛\n"
             "بقالنا فترة ما شوفناكش في *{gym_name}*. ارجع الأسبوع ده واحنا معاك خطوة بخطوة — "
             "لو محتاج تعديل في برنامجك كلّمنا 💪",
             "{first_name}, we miss you 💛\n"
             "We haven't seen you at *{gym_name}* for a while. Come back this week and we'll be with you every "
             "step — if your program needs adjusting just tell us 💪"},
            {"lead", "متابعة بعد السؤال عن الأسعار", "Follow-up after a price inquiry",
             "أهلاً يا {first_name} 👋\n"
             "شكراً إنك سألت عن الأسعار في *{gym_name}*.\n"
             "لو عندك أي سؤال عن الباقات أو المواعيد أنا موجود. تحب نحجزلك معاد تيجي تشوف الجيم؟ 😊",
             "Hi {first_name} 👋\n"
             "Thanks for asking about our prices at *{gym_name}*.\n"
             "If you have any questions about the packages or the hours, I'm here. Would you like us to book "
             "you a time to come and see the gym? 😊"},
            {"lead", "دعوة لحصة تجريبية مجانية", "Free trial session invitation",
             "يا {first_name} عندك دعوة لحصة تجريبية *مجانية* في *{gym_name}* 🎟️\n"
             "تعالى جرّب الأجهزة واتعرف على المدربين من غير أي التزام.\n"
             "قولنا اليوم والوقت اللي يناسبك ونجهزلك كل حاجة 💪",
             "{first_name}, you're invited to a *free* trial session at *{gym_name}* 🎟️\n"
             "Come try the equipment and meet the trainers with no commitment.\n"
             "Tell us the day and time that suit you and we'll get everything ready 💪"},
            {"lead", "عرض لفترة محدودة", "Limited-time offer",
             "⏳ يا {first_name} عرض لفترة محدودة في *{gym_name}*!\n"
             "خصم خاص على الاشتراك لو سجلت الأسبوع ده.\n"
             "الأماكن محدودة — ابعتلنا دلوقتي ونحجزلك 🔥",
             "⏳ {first_name}, a limited-time offer at *{gym_name}*!\n"
             "A special discount on membership if you sign up this week.\n"
             "Places are limited — message us now and we'll hold one for you 🔥"},
        }},
        {"templates_seed_v4", 3000, {
            {"season", "رمضان كريم ومواعيدنا", "Ramadan Kareem and our hours",
             "رمضان كريم يا {first_name} 🌙\n"
             "كل سنة وانت طيب من كل فريق *{gym_name}*.\n"
             "مواعيدنا في رمضان: *{season_hours}*\n"
             "أفضل وقت للتمرين بعد الفطار بساعة — مستنيينك 💪",
             "Ramadan Kareem {first_name} 🌙\n"
             "Best wishes from the whole *{gym_name}* team.\n"
             "Our Ramadan hours: *{season_hours}*\n"
             "The best time to train is an hour after iftar — see you there 💪"},
            {"season", "عيد مبارك", "Eid Mubarak",
             "عيد مبارك يا {first_name} 🎉\n"
             "كل سنة وانت طيب من كل فريق *{gym_name}*.\n"
             "استمتع بالعيد ولمة العيلة، وبعدها مستنيينك نحرق الكحك سوا 😄💪",
             "Eid Mubarak {first_name} 🎉\n"
             "Best wishes from the whole *{gym_name}* team.\n"
             "Enjoy the holiday with your family, and afterwards we'll be waiting to burn off those Eid sweets "
             "together 😄💪"},
            {"season", "جهّز نفسك للصيف", "Get ready for summer",
             "☀️ الصيف قرب يا {first_name}!\n"
             "لسه فيه وقت تجهز نفسك — 8 أسابيع التزام تفرق جامد.\n"
             "تعالى *{gym_name}* وإحنا نعملك برنامج تمرين وأكل يوصلك لهدفك 💪",
             "☀️ Summer is coming, {first_name}!\n"
             "There's still time to get ready — 8 weeks of commitment make a big difference.\n"
             "Come to *{gym_name}* and we'll build you a training and diet plan to reach your goal 💪"},
            {"season", "سنة جديدة وبداية جديدة", "New year, new start",
             "🎆 سنة جديدة وبداية جديدة يا {first_name}!\n"
             "خلّي هدف السنة دي صحتك.\n"
             "فريق *{gym_name}* معاك من أول يوم — حدد هدفك وإحنا نساعدك توصله 💪",
             "🎆 New year, new start, {first_name}!\n"
             "Make your health this year's goal.\n"
             "The *{gym_name}* team is with you from day one — set your goal and we'll help you reach it 💪"},
            {"announcement", "أنسب وقت تيجي فيه", "The best time to come in",
             "يا {first_name} عايز تتمرن والجيم هادي؟ 😉\n"
             "مواعيدنا: *{opening_hours}*\n"
             "أهدى أوقات في *{gym_name}* الصبح بدري وبعد الضهر قبل زحمة بالليل. اختار الوقت اللي يناسبك 💪",
             "{first_name}, want to train when the gym is quiet? 😉\n"
             "Our hours: *{opening_hours}*\n"
             "The quietest times at *{gym_name}* are early morning and mid-afternoon, before the evening "
             "rush. Pick the time that suits you 💪"},
        }},
    };
    // The reference stays valid until static objects are destroyed at program exit, so callers can
    // hold it while they loop, without copying the texts.
    return t;
}

// Tells whether a batch was seeded by looking for its key in settings. Only the presence of the
// key counts, not the value: seeding writes "1", but a row holding "0" would mean done as well.
// Looking for the template rows instead would not work, since users may edit or delete all of
// them, and the batch would then come back on the next call.
bool marker_present(db::Conn* c, const char* key) {
    db::Stmt st(c, "SELECT 1 FROM settings WHERE key = ?1");
    st.bind(1, std::string(key));
    // One step is enough: a single hit settles the question, and the selected constant is not
    // read.
    return st.step();
}

}  // namespace

// Brings a database up to the full set of built-in templates and can be called repeatedly: with
// all four markers in place it does four lookups and writes nothing. An empty database gets 47
// rows, namely 31, 4, 7 and 5 for v1 to v4. Where only v1 and v2 are marked, v4 and then v3 are
// added. Each batch has its own transaction, so if v2 fails, v4 and v3 are already committed and a
// later call has just v2 and v1 left to do.
void seed_templates(db::Conn* c) {
    const auto& table = seed_table();
    // Checked newest first; the created_at offsets keep the listing in v1..v4 order.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const SeedBatch& batch = *it;
        // Decided before a transaction opens, so a finished batch costs one read. This also
        // respects deletions: delete_template removes the template row but not the marker, so a
        // built-in template that a user deleted is not brought back.
        if (marker_present(c, batch.marker)) continue;
        // The rows and the marker commit together: an interrupted batch leaves no rows,
        // so the next start seeds it once, not twice.
        db::Tx tx(c);
        // The clock is read anew for each batch and v1 comes last, so elapsed time works against
        // the offsets. Say v4 starts at clock 50000 and v1 at 50040: v4 gets 53000 to 53004 and v1
        // gets 50040 to 50070, which is still earlier. The order holds while the delay between
        // neighbouring batches plus the span of the older batch's rows stays under 1000 ms. On an
        // empty database the v4 rows therefore carry a created_at about three seconds ahead of the
        // clock.
        const int64_t base = db::now_ms() + batch.offset_ms;
        // Position in the batch, used as milliseconds after base. Declared inside the batch loop
        // so that it starts again at 0 for the next batch.
        int64_t i = 0;
        for (const auto& t : batch.rows) {
            // is_system is fixed at 1 here, while save_template inserts 0; the switch uses that
            // flag to leave user templates alone. The id is freshly generated, so no fixed id
            // links a stored row to its table entry, and the texts have to serve for that.
            // i18n::ENGLISH picks title and body together: a row with its title in one language
            // and its body in the other would match neither direction of the switch.
            db::exec(c,
                     "INSERT INTO message_templates (id, category, title, body, is_system, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, 1, ?5)",
                     {db::new_id(), std::string(t.category),
                      std::string(i18n::ENGLISH ? t.title_en : t.title_ar),
                      std::string(i18n::ENGLISH ? t.body_en : t.body_ar), base + i});
            // Without this step the rows of a batch would share one created_at, and the listing,
            // sorted by category and created_at, would have no defined order among them. In v1 the
            // two renewal rows get base and base + 1, the two expired rows base + 2 and base + 3.
            ++i;
        }
        // Has to stay before the commit and on the same connection as the inserts. Written after
        // the commit, a crash in between would leave rows without a marker, and the next call
        // would insert them all again under new ids.
        db::set_setting(c, batch.marker, "1");
        // tx lives for one pass of the loop, so this has to be reached within the pass; the next
        // unseeded batch opens its own.
        tx.commit();
    }
}

// Changes the language of built-in rows that still carry their seeded text, with one UPDATE per
// table entry. With english true it looks for the Arabic title and body and writes the English
// ones; with false it does the reverse. Both texts must match, so changing one character in either
// keeps the whole row as it is and the user's wording is not overwritten. A second run in the same
// direction changes nothing, because no row holds the source texts any more.
int switch_template_language(db::Conn* c, bool english) {
    int changed = 0;
    // Markers are not consulted: for a batch that was not seeded, or a template deleted since, the
    // WHERE clause finds no row and the update has no effect. The order of the entries does not
    // matter either, as each is matched by its own texts and what one update writes is not the
    // source text of another entry.
    for (const auto& batch : seed_table()) {
        for (const auto& t : batch.rows) {
            // ?1 and ?2 are the new texts, ?3 and ?4 the ones expected in the row, so the last two
            // conditionals mirror the first two with their branches swapped. Changing one pair
            // without the other would make the update search for the wrong language. The is_system
            // condition leaves out a user's own template even when its text equals a built-in one.
            // Since id, category and created_at are not set, the row keeps its identity and its
            // place in the listing.
            changed += db::exec(c,
                                "UPDATE message_templates SET title = ?1, body = ?2 "
                                "WHERE is_system = 1 AND title = ?3 AND body = ?4",
                                {std::string(english ? t.title_en : t.title_ar),
                                 std::string(english ? t.body_en : t.body_ar),
                                 std::string(english ? t.title_ar : t.title_en),
                                 std::string(english ? t.body_ar : t.body_en)});
        }
    }
    // The sum of the db::exec results over all entries of all batches, not a success flag.
    return changed;
}

}  // namespace messaging
