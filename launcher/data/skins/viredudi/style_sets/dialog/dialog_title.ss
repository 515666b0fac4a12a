name
	DIALOG_TITLE
image_filename
	
image_path
	$HERE
font_name
	FreeSansBold
font_x_sz
	15
font_y_sz
	15
left_justify_text
	1
border_bottom_gap
	2
