#!/usr/bin/env bash
# Writes the sample PIKO data in examples/old (old format: a tree information file and its item
# list files) and examples/new (new format: a tree information folder of Item.dat files).
# The text below is UTF-8; every file is written in code page 932 with CR LF line ends, as PIKO
# wrote them on Japanese Windows. File and folder names on disk are UTF-8.
set -euo pipefail
cd "$(dirname "$0")"

# Standard input (UTF-8, LF) into the file $1 (CP932, CR LF).
put() {
    mkdir -p "$(dirname "$1")"
    sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$1"
}

rm -rf old new

# --- Old format -------------------------------------------------------------------------------
# One folder a line; the leading spaces give the depth, a last "*" or "\" is a marker. 時刻表
# ends in the byte 0x5C as the second half of 表, which is no marker.
put old/ブックマーク.pkr <<'TXT'
ニュース
 国内*
 海外
  ヨーロッパ\
趣味
 料理
 旅行*
  温泉
  時刻表
ソフトウェア
 ﾌﾘｰｿﾌﾄ
TXT

# <NAME> title from the 7th character, <URL> address from the 6th, <OPTION>Brows= an address
# from the 15th character that replaces it (up to the character before the first comma after
# it), <COMMENT> the memo from the 10th character; <COMMENT> closes the page.
put old/ニュース.pli <<'TXT'
<NAME>毎日のニュース
<URL>http://news.example.jp/
<OPTION>Brows=http://m.news.example.jp/ ,Frame=0,Window=1
<COMMENT>毎朝読む
<NAME>天気予報
<URL>http://weather.example.jp/tokyo/
<OPTION>Window=1,Frame=0
<COMMENT>
<NAME>ラジオ番組表
<URL>http://radio.example.jp/guide/
<COMMENT>「週末」の欄は "土日" だけ
TXT

put old/国内.pli <<'TXT'
<NAME>国内ニュース速報
<URL>http://news.example.jp/domestic/
<COMMENT>速報は①から③まで
<NAME>地域の話題
<URL>http://local.example.jp/
<OPTION>Brows=http://local.example.jp/mobile/index.html
<COMMENT>携帯版を開く
TXT

put old/海外.pli <<'TXT'
<NAME>世界のニュース
<URL>http://world.example.jp/
<COMMENT>英語版もある
TXT

put old/ヨーロッパ.pli <<'TXT'
<NAME>欧州の旅情報
<URL>http://europe.example.jp/
<COMMENT>
TXT

put old/料理.pli <<'TXT'
<NAME>今日の献立
<URL>http://recipe.example.jp/today/
<COMMENT>和食が多い
<NAME>古い題名
<NAME>お菓子の作り方
<URL>http://sweets.example.jp/
<COMMENT>題名は二つ目が残る
TXT

# 旅行 has an empty item list file; 趣味 and ソフトウェア have none.
: >old/旅行.pli

put old/温泉.pli <<'TXT'
<NAME>全国温泉ガイド
<URL>http://onsen.example.jp/
<COMMENT>露天風呂のある宿
<NAME>秘湯めぐり
<URL>http://hitou.example.jp/
TXT

put old/時刻表.pli <<'TXT'
<NAME>鉄道時刻表
<URL>http://train.example.jp/timetable/
<COMMENT>表の見方：上り・下り
TXT

put old/ﾌﾘｰｿﾌﾄ.pli <<'TXT'
<NAME>ﾌﾘｰｿﾌﾄ ﾗｲﾌﾞﾗﾘ
<URL>http://soft.example.jp/
<COMMENT>ｶﾀｶﾅ（半角）の名前
TXT

# --- New format -------------------------------------------------------------------------------
# Every line of an Item.dat is one page of TAB-separated fields: 0 title, 1 address, 2 added,
# 3 visited, 4-7 flags, 8 an address that replaces field 1, 9-10 more flags, 11 memo, 12 more.
record() {
    printf '%s\t%s\t2004/05/01 10:00:00\t2004/06/12 21:30:15\t0\t1\t\t0\t%s\t\t0\t%s\t%s\n' \
        "$1" "$2" "$3" "$4" "${5:-}"
}

new=new/PIKO
# The tree information folder holds an Item.dat of its own, which the export never reads.
record 'ルート' 'http://root.example.jp/' '' '読まれない' | put "$new/Item.dat"
{
    record '毎日のニュース' 'http://news.example.jp/' 'http://m.news.example.jp/' '毎朝読む'
    record '天気予報' 'http://weather.example.jp/tokyo/' '' ''
    record 'ラジオ番組表' 'http://radio.example.jp/guide/' '' '「週末」の欄は "土日" だけ'
} | put "$new/ニュース/Item.dat"
{
    record '国内ニュース速報' 'http://news.example.jp/domestic/' '' '速報は①から③まで'
    record '地域の話題' 'http://local.example.jp/' 'http://local.example.jp/mobile/' '携帯版を開く'
} | put "$new/ニュース/国内/Item.dat"
record '世界のニュース' 'http://world.example.jp/' '' '英語版もある' 'extra' |
    put "$new/ニュース/海外/Item.dat"
record '欧州の旅情報' 'http://europe.example.jp/' '' '' | put "$new/ニュース/海外/ヨーロッパ/Item.dat"
# 趣味 has no Item.dat of its own; the folders inside it have.
{
    record '今日の献立' 'http://recipe.example.jp/today/' '' '和食が多い'
    record 'お菓子の作り方' 'http://sweets.example.jp/' '' ''
} | put "$new/趣味/料理/Item.dat"
# An Item.dat without lines: the folder block of 旅行 stands alone.
mkdir -p "$new/趣味/旅行" && : >"$new/趣味/旅行/Item.dat"
{
    record '全国温泉ガイド' 'http://onsen.example.jp/' '' '露天風呂のある宿'
    record '秘湯めぐり' 'http://hitou.example.jp/' '' ''
} | put "$new/趣味/旅行/温泉/Item.dat"
record '鉄道時刻表' 'http://train.example.jp/timetable/' '' '表の見方：上り・下り' |
    put "$new/趣味/時刻表/Item.dat"
# Sorted without regard to letter case: apps before Links.
record 'ﾌﾘｰｿﾌﾄ ﾗｲﾌﾞﾗﾘ' 'http://soft.example.jp/' '' 'ｶﾀｶﾅ（半角）の名前' | put "$new/Links/Item.dat"
record '便利なアプリ' 'http://apps.example.jp/' '' '' | put "$new/apps/Item.dat"
# A file named item.dat in lower case makes no item folder.
record '読まれない' 'http://lower.example.jp/' '' '' | put "$new/その他/item.dat"
